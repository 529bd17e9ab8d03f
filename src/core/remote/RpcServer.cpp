/*
 * Carries JSON-RPC messages between TCP clients and RpcMethods, with HTTP and WebSocket sharing
 * the same listening ports. accept() wraps a new socket in an HttpConnection, which peeks at the
 * first request and either serves HTTP itself or hands the socket, still unread, to the
 * QWebSocketServer, from which takeWebSocket() picks it up after the handshake. Both kinds are
 * held in connections_, which bounds their number and lets close() delete them; sockets_ lists
 * just the WebSockets that broadcast() writes to. Once an RPC answer is written, answered() looks
 * for a shutdown request.
 */
#include "core/remote/RpcServer.h"

#include "core/remote/HttpRequestReader.h"
#include "core/remote/JsonRpc.h"
#include "core/remote/RpcMethods.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/socket.h>

namespace quorvex::remote {

namespace {
// The peek in read() sees no more than this, so a first request's head has to fit in it; longer
// bodies arrive in parts.
constexpr qint64 readBuffer = 256 * 1024;
// After a last answer, what the client still sends is read and dropped, up to this much, before the
// connection closes: closed with bytes unread, it would be reset, and the client might never read
// the answer (a 413 while it still sends its body).
constexpr qint64 lingerBytes = 4 * 1024 * 1024;
const QByteArray jsonType = "application/json-rpc";

// The id is null, since no call was read that could supply one.
QByteArray refusalBody(const QString& message)
{
    return QJsonDocument(errorObject(QJsonValue(), RpcError{rpcCode::failed, message})).toJson(QJsonDocument::Compact);
}

// What a preflight may ask to send: header names, nothing else.
QByteArray requestedHeaders(const QByteArray& asked)
{
    // The result goes into a response header, so a name with any other character is dropped whole:
    // "x-a, b c,,d" gives "x-a, d".
    QByteArray kept;
    for (const QByteArray& name : asked.split(',')) {
        const QByteArray trimmed = name.trimmed();
        bool token = !trimmed.isEmpty();
        for (const char c : trimmed)
            token = token && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        if (token)
            kept += (kept.isEmpty() ? "" : ", ") + trimmed;
    }
    return kept.isEmpty() ? QByteArray("Content-Type") : kept;
}
}  // namespace

bool originAllowed(const QByteArray& origin, const QStringList& allowedOrigins)
{
    if (origin.isNull())
        return true;
    const QString text = QString::fromUtf8(origin).trimmed();
    for (const QString& allowed : allowedOrigins) {
        if (text.compare(allowed.trimmed().chopped(allowed.trimmed().endsWith(QLatin1Char('/')) ? 1 : 0),
                         Qt::CaseInsensitive) == 0)
            return true;
    }
    const QString scheme = QUrl(text).scheme().toLower();
    // An extension's page speaks for a program the user installed; "null" and every web scheme
    // may be any page at all.
    return !scheme.isEmpty() && text != QLatin1String("null") && scheme != QLatin1String("http") &&
           scheme != QLatin1String("https") && scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
           scheme != QLatin1String("blob") && scheme != QLatin1String("ftp");
}

// One HTTP connection: requests read one after another, each answered in turn.
class HttpConnection : public QObject {
public:
    HttpConnection(RpcServer& server, QTcpSocket* socket) : server_(server), socket_(socket)
    {
        socket_->setParent(this);
        socket_->setReadBufferSize(readBuffer);
        idle_.setSingleShot(true);
        idle_.start(server_.idleMs_);
        connect(&idle_, &QTimer::timeout, this, [this] { end(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        // Progress on a long answer counts as activity, so a client that reads slowly is not cut
        // off while bytes still move.
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { idle_.start(server_.idleMs_); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { end(); });
        // Bytes that came before readyRead was connected raise no new signal. The read is deferred
        // so that accept() has put this object into connections_ before it can end.
        if (socket_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this] { read(); });
    }

private:
    void end()
    {
        if (ended_)
            return;
        ended_ = true;
        idle_.stop();
        // abort() emits disconnected, which would call end() again. Deletion is deferred because
        // end() may run inside a signal of the socket or inside read().
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
        server_.connectionEnded(this);
        deleteLater();
    }

    void read()
    {
        if (ended_)
            return;
        if (closing_) {
            lingered_ += socket_->skip(socket_->bytesAvailable());
            if (lingered_ > lingerBytes)
                end();
            return;
        }
        if (first_) {
            // The first request is looked at before it is read: a WebSocket handshake goes to the
            // WebSocket server unread.
            HttpRequestReader look;
            // Peeking leaves the bytes for the WebSocket handshake. An incomplete head is looked
            // at afresh when more arrives; a refused one falls through to reader_, which produces
            // the error answer.
            look.take(socket_->peek(limits::head + 4));
            if (look.state() != HttpRequestReader::State::Refused && !look.headComplete())
                return;
            if (look.headComplete() && look.request().isWebSocketUpgrade()) {
                const HttpRequest& request = look.request();
                if (request.path != "/jsonrpc")
                    return send(404, {}, {}, false);
                if (!originAllowed(request.header("origin"), server_.listening_.allowedOrigins))
                    return refuseOrigin(request);
                // end() would abort the socket, which has to live on here. The slot is given back
                // first, since takeWebSocket() counts the connection anew, and upgrade() takes the
                // socket away from this object before the deferred deletion runs.
                ended_ = true;
                idle_.stop();
                disconnect(socket_, nullptr, this, nullptr);
                server_.connectionEnded(this);
                server_.upgrade(socket_);
                deleteLater();
                return;
            }
            first_ = false;
        }
        reader_.take(socket_->readAll());
        // One read can bring several requests, so the loop goes on until the reader needs more
        // bytes. An answer that closes the connection sets closing_, and whatever follows it is
        // not run.
        while (!closing_ && !ended_) {
            if (reader_.state() == HttpRequestReader::State::Refused) {
                const int status = reader_.refusalStatus();
                return send(status, jsonType,
                            refusalBody(status == 413
                                            ? QStringLiteral("请求太大（最多 2 MiB）the request is larger than 2 MiB")
                                            : QStringLiteral("无法读取的请求 the request cannot be read")),
                            false);
            }
            if (reader_.state() != HttpRequestReader::State::Done)
                return;
            idle_.start(server_.idleMs_);
            answer(reader_.request());
            if (!closing_)
                reader_.next();
        }
    }

    void refuseOrigin(const HttpRequest& request)
    {
        send(403, jsonType,
             refusalBody(QStringLiteral("来源网页未被允许 the page's origin is not allowed: ") +
                         QString::fromUtf8(request.header("origin").left(200))),
             false);
    }

    void answer(const HttpRequest& request)
    {
        const bool keepAlive = request.keepAlive();
        if (request.path != "/jsonrpc")
            return send(404, {}, {}, keepAlive);
        const QByteArray origin = request.header("origin");
        const bool allowed = originAllowed(origin, server_.listening_.allowedOrigins);
        // A page the user let in reads the answers; never "*".
        const QByteArray cors = origin.isNull() || !allowed
                                    ? QByteArray()
                                    : "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
        if (request.method == "OPTIONS") {
            if (!allowed)
                return send(403, {}, {}, false);
            // The origin is echoed, with Vary so that a cache does not give one origin's answer to
            // another. The browser may keep this permission for 1728000 s, which is 20 days.
            return send(204, {}, {}, keepAlive,
                        cors + "Access-Control-Allow-Methods: POST, GET, OPTIONS\r\nAccess-Control-Allow-Headers: " +
                            requestedHeaders(request.header("access-control-request-headers")) +
                            "\r\nAccess-Control-Max-Age: 1728000\r\n");
        }
        if (request.method != "POST" && request.method != "GET")
            return send(405, {}, {}, false, "Allow: POST, GET, OPTIONS\r\n");
        // Checked before the methods run: withholding the CORS header would hide the answer from
        // the page, but the call would already have taken effect.
        if (!allowed)
            return refuseOrigin(request);
        const RpcMethods::Answer answer = request.method == "POST" ? server_.methods_.answer(request.body)
                                                                   : server_.methods_.answerQuery(request.query);
        send(answer.status, jsonType, answer.body, keepAlive, cors);
        server_.answered();
    }

    void send(int status, QByteArrayView type, QByteArrayView body, bool keepAlive, QByteArrayView extra = {})
    {
        socket_->write(httpResponse(status, type, body, extra, keepAlive));
        if (keepAlive)
            return;
        // The answer goes out, then this side says it is done and waits for the client to close,
        // the idle time at most.
        closing_ = true;
        // Closes the sending direction alone, and just when Qt's buffer is empty, since bytes
        // still in it could not be sent afterwards.
        const auto sent = [this] {
            if (socket_->bytesToWrite() == 0)
                ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
        };
        connect(socket_, &QTcpSocket::bytesWritten, this, sent);
        socket_->flush();
        sent();
        // Drops what is already buffered, for which no further readyRead may come; with closing_
        // set, read() does nothing but discard.
        read();
    }

    RpcServer& server_;
    QTcpSocket* socket_;
    HttpRequestReader reader_;
    QTimer idle_;
    bool first_ = true;
    bool closing_ = false;
    bool ended_ = false;
    qint64 lingered_ = 0;
};

RpcServer::RpcServer(RpcMethods& methods, QObject* parent)
    : QObject(parent), methods_(methods),
      webSockets_(new QWebSocketServer(QStringLiteral("quorvex"), QWebSocketServer::NonSecureMode, this))
{
    webSockets_->setHandshakeTimeout(std::chrono::milliseconds(10000));
    connect(webSockets_, &QWebSocketServer::newConnection, this, &RpcServer::takeWebSocket);
    // The callback holds this object, so the destructor has to clear it before anything else goes,
    // and methods_ must outlive the server.
    methods_.setNotifier([this](const QByteArray& message) { broadcast(message); });
}

RpcServer::~RpcServer()
{
    methods_.setNotifier({});
    close();
}

bool RpcServer::listen(const Listening& listening)
{
    close();
    listening_ = listening;
    const std::vector<QHostAddress> addresses =
        listening.allAddresses ? std::vector<QHostAddress>{QHostAddress::Any}
                               : std::vector<QHostAddress>{QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
    // With port 0 the first address to succeed picks a free port, and the next one is asked for
    // that same number.
    quint16 port = listening.port;
    QStringList failures;
    for (const QHostAddress& address : addresses) {
        auto* server = new QTcpServer(this);
        // Connections past the bound are closed as they come, so the queue of the system stays short.
        server->setMaxPendingConnections(maxConnections);
        server->setListenBacklogSize(1024);
        if (!server->listen(address, port)) {
            failures << address.toString() + QStringLiteral(": ") + server->errorString();
            delete server;
            continue;
        }
        port = server->serverPort();  // [::1] on the port 127.0.0.1 was given
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
        servers_.push_back(server);
    }
    // One working address is enough, for instance on a machine without IPv6; the failures are
    // reported when none could be opened.
    if (servers_.empty()) {
        error_ = failures.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

void RpcServer::close()
{
    for (QTcpServer* server : servers_)
        delete server;
    servers_.clear();
    // A copy, because a flush that finds the peer gone can remove its entry from connections_
    // during the loop.
    const QSet<QObject*> open = connections_;
    for (QObject* connection : open) {
        // What was answered goes out before the connection goes: the answer to aria2.shutdown above all.
        if (auto* socket = qobject_cast<QWebSocket*>(connection))
            socket->flush();
        for (QTcpSocket* socket : connection->findChildren<QTcpSocket*>())
            socket->flush();
        // Destroying an open WebSocket can emit disconnected, whose handler would change sockets_
        // and schedule a second deletion.
        disconnect(connection, nullptr, this, nullptr);
        delete connection;
    }
    connections_.clear();
    sockets_.clear();
}

quint16 RpcServer::port() const
{
    return servers_.empty() ? 0 : servers_.front()->serverPort();
}

void RpcServer::accept(QTcpServer* server)
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (connections_.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The connection has no parent: it deletes itself in end() or after an upgrade, and
        // close() deletes those still open.
        connections_.insert(new HttpConnection(*this, socket));
        emit connectionsChanged(int(connections_.size()));
    }
}

void RpcServer::connectionEnded(QObject* connection)
{
    // Counted once, even if the same connection is reported again.
    if (connections_.remove(connection))
        emit connectionsChanged(int(connections_.size()));
}

void RpcServer::upgrade(QTcpSocket* socket)
{
    // Otherwise the socket would be destroyed along with its HttpConnection.
    socket->setParent(nullptr);
    // A whole frame must fit: the WebSocket reads no frame in parts.
    socket->setReadBufferSize(limits::message + limits::head);
    webSockets_->handleConnection(socket);
}

void RpcServer::takeWebSocket()
{
    while (QWebSocket* socket = webSockets_->nextPendingConnection()) {
        // Checked again because other clients may have taken the free slot during the handshake.
        if (connections_.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(quint64(limits::message));
        socket->setMaxAllowedIncomingFrameSize(quint64(limits::message));
        connections_.insert(socket);
        sockets_.push_back(socket);
        emit connectionsChanged(int(connections_.size()));

        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(idleMs_);
        auto* ping = new QTimer(socket);
        // At the default 60000 ms a ping goes out every 20000 ms, and each pong restarts the idle
        // timer, so a quiet but live client stays. The lower bound of 1 keeps a tiny idle time
        // from giving a zero interval, which would fire without pause.
        ping->start(std::max(1, idleMs_ / 3));
        connect(ping, &QTimer::timeout, socket, [socket] { socket->ping(); });
        connect(socket, &QWebSocket::pong, idle, [this, idle] { idle->start(idleMs_); });
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        const auto take = [this, socket, idle](const QByteArray& message) {
            idle->start(idleMs_);
            socket->sendTextMessage(QString::fromUtf8(methods_.answer(message).body));
            answered();
        };
        connect(socket, &QWebSocket::textMessageReceived, socket,
                [take](const QString& message) { take(message.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, take);
        // The socket leaves sockets_ before its deletion, so broadcast() does not write to a dead
        // pointer. The idle timer's abort() ends up here as well.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            std::erase(sockets_, socket);
            connectionEnded(socket);
            socket->deleteLater();
        });
    }
}

void RpcServer::answered()
{
    // Taking the flag clears it, so one request gives one signal. The signal waits for the event
    // loop because a receiver may call close(), which would delete the connection whose handler is
    // still running.
    if (const std::optional<bool> force = methods_.takeShutdown())
        QTimer::singleShot(0, this, [this, force] { emit shutdownRequested(*force); });
}

void RpcServer::broadcast(const QByteArray& message)
{
    const QString text = QString::fromUtf8(message);
    // Clients on plain HTTP get no notifications, as they receive nothing but answers to their own
    // requests.
    for (QWebSocket* socket : sockets_)
        socket->sendTextMessage(text);
}

}  // namespace quorvex::remote
