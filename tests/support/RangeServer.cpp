/*
 * Serves one body over HTTP from the event loop of the test, with faults chosen in the options.
 * serve() collects request heads for each connection, answer() picks the status and headers and
 * stores the body on the socket, and pump() sends it part by part on a timer. The state of a
 * transfer lives in dynamic properties of its socket, while the counters and the one-time faults
 * belong to the whole server. The test has to keep its event loop running, or nothing is answered.
 */
#include "RangeServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace quorvex::test {

namespace {
constexpr qsizetype partSize = 64 * 1024;
const char* pendingKey = "pending";
const char* cutKey = "cut";
const char* holdKey = "hold";
}  // namespace

RangeServer::RangeServer(QByteArray body, Options options) : body_(std::move(body)), options_(std::move(options))
{
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

QString RangeServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server_.serverPort());
}

int RangeServer::alive() const
{
    // A connection the client closed may not have been seen closed yet: the socket tells.
    int n = 0;
    for (QTcpSocket* socket : sockets_) {
        char byte = 0;
        // Peeking leaves the byte for Qt to read. Waiting data or "would block" means the
        // connection is open; 0 means the client closed it.
        const ssize_t r = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            ++n;
    }
    return n;
}

void RangeServer::serve(QTcpSocket* socket)
{
    sockets_.append(socket);
    // The new socket is already in the list, so it counts itself.
    most = std::max(most, alive());
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        sockets_.removeOne(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // A head can arrive in pieces, or several at once: complete ones are answered, and the
        // rest is kept for the next read.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            answer(socket, buffer.left(end));
            buffer.remove(0, end + 4);
        }
        socket->setProperty("buffer", buffer);
    });
}

void RangeServer::answer(QTcpSocket* socket, const QByteArray& head)
{
    heads.append(head);
    const bool first = requests_++ == 0;
    const bool changed = !options_.changed.isEmpty() && !first;
    const QByteArray& file = changed ? options_.changed : body_;
    const QByteArray etag = changed ? "\"b\"" : "\"a\"";
    // from stays -1 when there is no Range line, which leads to a whole answer.
    qint64 from = -1, to = -1;
    QByteArray ifRange;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("range: bytes=")) {
            // "bytes=100-199" gives 100 and 199; "bytes=100-" runs to the last byte of the file.
            const QList<QByteArray> ends = l.mid(13).split('-');
            from = ends.value(0).toLongLong();
            to = ends.value(1).isEmpty() ? file.size() - 1 : ends.value(1).toLongLong();
        } else if (l.startsWith("if-range:")) {
            // Taken from the line as sent, not from the lowercased copy, so the ETag is compared
            // exactly.
            ifRange = line.trimmed().mid(9).trimmed();
        }
    }
    QByteArray reply;
    QByteArray bytes;
    if (from >= file.size() && !options_.ignoresRanges && !options_.wholeToRanges && ifRange == etag) {
        socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                      QByteArray::number(file.size()) + "\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // An If-Range with an old ETag gets the whole file: once changed is served, a client that
    // still sends "a" does not match "b" and receives a 200 with the new bytes.
    if (from >= 0 && !options_.ignoresRanges && !options_.wholeToRanges && (ifRange.isEmpty() || ifRange == etag)) {
        ++partial;
        // For a file of 1000 bytes, 900-1999 becomes 900-999, and 100 bytes are sent.
        to = std::min<qint64>(to, file.size() - 1);
        bytes = file.mid(from, to - from + 1);
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-' +
                QByteArray::number(to) + '/' + QByteArray::number(file.size()) + "\r\n";
        if (options_.dropsOneRange && from > 0 && !dropped_) {
            dropped_ = true;
            // Content-Length below still names the full range, so the client can tell that bytes
            // are missing.
            socket->setProperty(cutKey, bytes.size() / 2);
        }
    } else {
        if (from >= 0)
            ++wholeToRanged;
        bytes = file;
        reply = "HTTP/1.1 200 OK\r\n";
        if (options_.holdsWholeAfter >= 0)
            socket->setProperty(holdKey, options_.holdsWholeAfter);
    }
    if (!options_.ignoresRanges)
        reply += "Accept-Ranges: bytes\r\nETag: " + etag + "\r\n";
    reply += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n";
    if (first && options_.cutsFirstAt >= 0)
        socket->setProperty(cutKey, options_.cutsFirstAt);
    socket->write(reply);
    socket->setProperty(pendingKey, bytes);
    pump(socket);
}

void RangeServer::pump(QTcpSocket* socket)
{
    // Without a fault a body of 200000 bytes goes out as three parts of 65536 and one of 3392,
    // with a turn of the event loop between them.
    QByteArray pending = socket->property(pendingKey).toByteArray();
    const QVariant cut = socket->property(cutKey);
    if (cut.isValid()) {
        const qsizetype left = cut.toLongLong();
        if (left <= 0) {
            socket->abort();
            return;
        }
        // A cut at 100000 sends 65536, then 34464; the next call finds 0 left and aborts the
        // connection.
        const qsizetype n = std::min(left, partSize);
        socket->write(pending.left(n));
        pending.remove(0, n);
        socket->setProperty(cutKey, left - n);
    } else if (const QVariant hold = socket->property(holdKey); hold.isValid()) {
        const qsizetype n = std::min(hold.toLongLong(), partSize);
        socket->write(pending.left(n));
        pending.remove(0, n);
        socket->setProperty(holdKey, hold.toLongLong() - n);
        // Returning without a timer leaves the connection open and silent, so the client waits for
        // bytes it was promised.
        if (hold.toLongLong() - n <= 0)
            return;  // the rest never comes
    } else {
        socket->write(pending.left(partSize));
        pending.remove(0, std::min(partSize, pending.size()));
    }
    socket->setProperty(pendingKey, pending);
    // A cut needs one more call even when nothing is pending, since that call aborts. With the
    // socket as context, the timer does not fire after the socket is deleted.
    if (!pending.isEmpty() || cut.isValid())
        QTimer::singleShot(1, socket, [this, socket] { pump(socket); });
}

}  // namespace quorvex::test
