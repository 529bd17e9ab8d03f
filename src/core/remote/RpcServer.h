#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace quorvex::remote {

class RpcMethods;

// Whether a request that names this origin may be answered: none (a program), a browser
// extension's, or a web page's the user listed. Any other web page's, "null" included, may not:
// a page in the user's browser can post to 127.0.0.1 as well as any program.
bool originAllowed(const QByteArray& origin, const QStringList& allowedOrigins);

// The remote control's sockets: JSON-RPC over HTTP (POST and GET on /jsonrpc) and over WebSocket
// (/jsonrpc), on 127.0.0.1 and [::1] unless the user opts in to every address. At most 64
// connections; one that sends nothing whole for a while is closed; every request and message is
// bounded (see HttpRequestReader).
class RpcServer : public QObject {
    Q_OBJECT
public:
    struct Listening {
        quint16 port = 6800;
        bool allAddresses = false;
        QStringList allowedOrigins;  // web pages' origins the user lets in, such as "https://ariang.example"
    };
    static constexpr int maxConnections = 64;

    explicit RpcServer(RpcMethods& methods, QObject* parent = nullptr);
    ~RpcServer() override;

    // False, with errorString(), when no address can be had; port 0 takes a free one.
    bool listen(const Listening& listening);
    void close();
    quint16 port() const;
    QString errorString() const { return error_; }
    // How long a connection may stay without a whole request (HTTP) or any frame (WebSocket, which
    // is pinged at a third of it).
    void setIdleTime(int milliseconds) { idleMs_ = milliseconds; }
    int connectionCount() const { return int(connections_.size()); }

signals:
    // aria2.shutdown (false) or forceShutdown (true), once its answer is out.
    void shutdownRequested(bool force);
    void connectionsChanged(int count);

private:
    friend class HttpConnection;
    void accept(QTcpServer* server);
    void connectionEnded(QObject* connection);
    void upgrade(QTcpSocket* socket);
    void takeWebSocket();
    void answered();
    void broadcast(const QByteArray& message);

    RpcMethods& methods_;
    Listening listening_;
    std::vector<QTcpServer*> servers_;
    QWebSocketServer* webSockets_;
    QSet<QObject*> connections_;  // open HTTP connections and WebSockets
    std::vector<QWebSocket*> sockets_;
    int idleMs_ = 60 * 1000;
    QString error_;
};

}  // namespace quorvex::remote
