#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvex::test {

// A scripted peer on a free 127.0.0.1 port for byte-exact replies that nginx cannot give (no
// length, an early close, a server that falls silent). On every connection it waits for a request
// head ("\r\n\r\n"), sends the parts one after another, gap apart, then closes the connection,
// resets it (RST) or stalls: keeps it open and sends nothing more. It runs in the test's thread, served by whatever
// event loop waits there. With a TLS configuration it speaks HTTPS.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    enum class Then { Close, Reset, Stall };

    explicit ScriptedServer(QList<QByteArray> parts, Then then = Then::Close,
                            std::chrono::milliseconds gap = std::chrono::milliseconds(0),
                            const std::optional<QSslConfiguration>& tls = std::nullopt);

    // The n-th request (from 0) gets answers[n] as its only part, the last one every request after.
    void answerInTurn(QList<QByteArray> answers) { turns_ = std::move(answers); }

    bool isRunning() const { return server_->isListening(); }
    quint16 port() const { return server_->serverPort(); }
    // "http://127.0.0.1:PORT" + path ("https://" with TLS); path starts with "/".
    QString url(const QString& path = QStringLiteral("/")) const;
    int connections() const { return connections_; }
    int requests() const { return requests_; }
    // Everything the clients sent, in order of arrival.
    QByteArray received() const { return received_; }
    // When each request head arrived, in milliseconds since the server started.
    QList<qint64> requestTimes() const { return requestTimes_; }

signals:
    // A request head arrived; its answer goes out after this.
    void requested();

private:
    void serve(QTcpSocket* socket);
    void sendFrom(QPointer<QTcpSocket> socket, QList<QByteArray> parts, qsizetype part);

    std::unique_ptr<QTcpServer> server_;
    QList<QByteArray> parts_;
    Then then_;
    std::chrono::milliseconds gap_;
    bool tls_;
    int connections_ = 0;
    int requests_ = 0;
    QByteArray received_;
    QList<QByteArray> turns_;
    QElapsedTimer clock_;
    QList<qint64> requestTimes_;
};

}  // namespace quorvex::test
