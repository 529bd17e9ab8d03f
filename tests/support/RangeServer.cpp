/*
 * Serves one body over HTTP on a local port and misbehaves as its options say, to test how a
 * client copes with ranges. serve() collects request heads from each connection, answer() chooses
 * the status, headers and bytes, and pump() sends the body piece by piece from timers. What a
 * connection still has to send, and whether it is to be cut, held or slowed, is kept in properties
 * of its socket. Counters and the recorded heads span all connections, so the order of requests
 * affects some answers.
 */
#include "RangeServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace quorvex::test {

namespace {
constexpr qsizetype partSize = 64 * 1024;
// Socket properties that pump() works from: the bytes not yet sent, how many may go out before the
// connection is aborted, how many before it falls silent, and how many are sent slowly.
const char* pendingKey = "pending";
const char* cutKey = "cut";
const char* holdKey = "hold";
const char* slowKey = "slow";
}  // namespace

RangeServer::RangeServer(QByteArray body, Options options) : body_(std::move(body)), options_(std::move(options))
{
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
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
        // connection is open; 0 means the client has closed it, and other errors count as closed
        // too.
        const ssize_t r = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            ++n;
    }
    return n;
}

void RangeServer::serve(QTcpSocket* socket)
{
    sockets_.append(socket);
    // Runs after the append, so that the new connection is part of the peak.
    most = std::max(most, alive());
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        sockets_.removeOne(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // A head may arrive in pieces, or several at once: complete ones are answered in turn and
        // the remainder is kept for the next read. Whatever follows the blank line is read as
        // another head, so requests must have no body.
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
    // The first request gets the original body; with a changed one set, all later requests get
    // that, with a different validator.
    const bool changed = !options_.changed.isEmpty() && !first;
    const QByteArray& file = changed ? options_.changed : body_;
    const QByteArray validator = options_.datesOnly
                                     ? (changed ? "Fri, 02 Jan 2026 00:00:00 GMT" : "Thu, 01 Jan 2026 00:00:00 GMT")
                                     : (changed ? "\"b\"" : "\"a\"");
    qint64 from = -1, to = -1;
    QByteArray ifRange;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("range: bytes=")) {
            const QList<QByteArray> ends = l.mid(13).split('-');
            from = ends.value(0).toLongLong();
            // "bytes=100-" has an empty second part and runs to the end of the file;
            // "bytes=100-199" gives 100 and 199.
            to = ends.value(1).isEmpty() ? file.size() - 1 : ends.value(1).toLongLong();
        } else if (l.startsWith("if-range:")) {
            // Taken from the line in its original case, since the validator is compared exactly.
            ifRange = line.trimmed().mid(9).trimmed();
        }
    }
    // Both options lead to the whole file with a 200, but ignoresRanges also leaves out
    // Accept-Ranges and the validator further down.
    const bool takesRange = from >= 0 && !options_.ignoresRanges && !options_.wholeToRanges;
    const bool sameFile = ifRange.isEmpty() || ifRange == validator || options_.ignoresIfRange;
    QByteArray reply;
    QByteArray bytes;
    if (takesRange && from >= file.size() && sameFile) {
        socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                      QByteArray::number(file.size()) + "\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (options_.earlyHints)
        socket->write("HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n");
    if (options_.busyParts && from > 0) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy");
        return;
    }
    // True for a range that covers the byte slowAt. A request without a range has from and to at
    // -1 and is never slow.
    const bool slow = options_.slowAt >= 0 && from <= options_.slowAt && options_.slowAt <= to;
    if (takesRange && sameFile) {
        ++partial;
        to = std::min<qint64>(to, file.size() - 1);
        // The requested end is kept because answersPastRange can move to up to the last byte of
        // the file.
        const qint64 asked = to;
        if (options_.answersPastRange && from > 0)
            to = file.size() - 1;
        from = std::min<qint64>(from + options_.shiftsRanges, to);
        bytes = file.mid(from, to - from + 1);
        const qint64 total = file.size() + (first ? 0 : options_.laterTotalsOff);
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-' +
                QByteArray::number(to) + '/' + (options_.unknownTotal ? "*" : QByteArray::number(total)) + "\r\n";
        // Only the first range beyond the start of the file is dropped, halfway through its bytes;
        // dropped_ holds for the whole server.
        if (options_.dropsOneRange && from > 0 && !dropped_) {
            dropped_ = true;
            socket->setProperty(cutKey, bytes.size() / 2);
        }
        // Lets the requested bytes and one part more go out, then silence. For 100-199 answered to
        // the end of a larger file, that is 100 + 65536 = 65636 bytes.
        if (to > asked)
            socket->setProperty(holdKey, asked - from + 1 + partSize);
    } else if (from < 0 && options_.partToWhole >= 0) {
        ++partial;
        bytes = file.left(options_.partToWhole);
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" + QByteArray::number(bytes.size() - 1) + '/' +
                QByteArray::number(file.size()) + "\r\n";
    } else {
        if (from >= 0)
            ++wholeToRanged;
        bytes = file;
        reply = "HTTP/1.1 200 OK\r\n";
    }
    // The first answer covering slowAt is the slow one. Later ones stall right after their headers
    // with rivalsStall, and run at full speed without it.
    if (slow && slowServed_++ > 0 && options_.rivalsStall)
        socket->setProperty(holdKey, 0);
    else if (slow && slowServed_ == 1)
        socket->setProperty(slowKey, options_.slowBytes);
    if (!options_.ignoresRanges)
        reply += "Accept-Ranges: bytes\r\n" + QByteArray(options_.datesOnly ? "Last-Modified: " : "ETag: ") +
                 validator + "\r\n";
    // Announces the full length even when the body will be cut or held, so that the client can
    // tell bytes are lacking.
    reply += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n";
    if (first && options_.cutsFirstAt >= 0)
        socket->setProperty(cutKey, options_.cutsFirstAt);
    socket->write(reply);
    socket->setProperty(pendingKey, bytes);
    pump(socket);
}

// Sends one piece and schedules itself for the next, until the body is out, the cut is reached or
// the hold runs down.
void RangeServer::pump(QTcpSocket* socket)
{
    QByteArray pending = socket->property(pendingKey).toByteArray();
    const QVariant cut = socket->property(cutKey);
    // The slow range: a small part every 16 ms, for as many bytes as it is slow.
    const QVariant slowLeft = socket->property(slowKey);
    // A negative count is never reduced, so the answer stays slow to its end. With 600 it goes
    // 344, 88, 0, and full speed follows.
    const bool slow = slowLeft.isValid() && slowLeft.toLongLong() != 0;
    // 256 bytes every 16 ms make about 16000 bytes a second.
    const qsizetype step = slow ? 256 : partSize;
    if (slow && slowLeft.toLongLong() > 0)
        socket->setProperty(slowKey, std::max<qint64>(0, slowLeft.toLongLong() - step));
    if (cut.isValid()) {
        const qsizetype left = cut.toLongLong();
        // The abort comes one round after the last permitted piece: a cut at 100000 sends 65536,
        // then 34464, then ends the connection.
        if (left <= 0) {
            socket->abort();
            return;
        }
        const qsizetype n = std::min(left, step);
        socket->write(pending.left(n));
        pending.remove(0, n);
        socket->setProperty(cutKey, left - n);
    } else if (const QVariant hold = socket->property(holdKey); hold.isValid()) {
        const qsizetype n = std::min(hold.toLongLong(), step);
        socket->write(pending.left(n));
        pending.remove(0, n);
        socket->setProperty(holdKey, hold.toLongLong() - n);
        // No further round is scheduled and the connection stays open, so the client is left
        // waiting.
        if (hold.toLongLong() - n <= 0)
            return;  // the rest never comes
    } else {
        socket->write(pending.left(step));
        pending.remove(0, std::min(step, pending.size()));
    }
    socket->setProperty(pendingKey, pending);
    // A cut keeps the rounds going even when nothing is pending, as the abort is still to come.
    // With the socket as context, the timer is dropped if the socket is deleted first.
    if (!pending.isEmpty() || cut.isValid())
        QTimer::singleShot(slow ? 16 : 1, socket, [this, socket] { pump(socket); });
}

}  // namespace quorvex::test
