/*
 * Answers HTTP requests with prepared bytes, over plain TCP or TLS. Each new connection goes to
 * serve(), which collects bytes until a request head is complete and then starts sendFrom(). That
 * function sends one part per timer step and finally closes, resets or leaves the connection open.
 * Counters, times and received bytes are shared by all connections.
 */
#include "ScriptedServer.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/socket.h>

namespace quorvex::test {

ScriptedServer::ScriptedServer(QList<QByteArray> parts, Then then, std::chrono::milliseconds gap,
                               const std::optional<QSslConfiguration>& tls)
    : parts_(std::move(parts)), then_(then), gap_(gap), tls_(tls.has_value())
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    server_->listen(QHostAddress::LocalHost, 0);
    clock_.start();
    // A TLS connection is pending once its handshake is over.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            ++connections_;
            serve(socket);
        }
    });
}

QString ScriptedServer::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(port()).arg(path);
}

void ScriptedServer::serve(QTcpSocket* socket)
{
    // Each connection has its own buffer, kept alive by the lambda, since a head may arrive in
    // several pieces.
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
        const QByteArray bytes = socket->readAll();
        received_ += bytes;
        *head += bytes;
        if (!head->contains("\r\n\r\n"))
            return;
        // Emptied so that a further request on the same open connection can be recognised.
        head->clear();
        requestTimes_ << clock_.elapsed();
        // With two answers, requests 0, 1 and 2 take turns 0, 1 and 1. Without answers the index
        // is not used and parts_ is sent.
        const qsizetype turn = std::min<qsizetype>(requests_++, turns_.size() - 1);
        emit requested();
        sendFrom(socket, turns_.isEmpty() ? parts_ : QList<QByteArray>{turns_[turn]}, 0);
    });
}

void ScriptedServer::sendFrom(QPointer<QTcpSocket> socket, QList<QByteArray> parts, qsizetype part)
{
    if (!socket)
        return;  // the client went away meanwhile
    if (part < parts.size()) {
        socket->write(parts[part]);
        // The gap also follows the last part: two parts 50 ms apart go out at 0 and 50, and the
        // ending comes at 100. With the socket as context, the timer is dropped when the socket is
        // destroyed.
        QTimer::singleShot(gap_, socket, [this, socket, parts, part] { sendFrom(socket, parts, part + 1); });
    } else if (then_ == Then::Close) {
        socket->disconnectFromHost();
    } else if (then_ == Then::Reset) {
        // abort() throws away unsent bytes, so they are handed to the system first.
        socket->flush();
        // Closed with a zero linger time, the connection ends in a reset, not in an orderly close.
        const linger abort{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        socket->abort();
    }
}

}  // namespace quorvex::test
