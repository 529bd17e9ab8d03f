#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvex::test {

// A real tinyproxy (HTTP proxy) on a free 127.0.0.1 port with its own config and log, started by the
// constructor (isRunning() tells) and stopped by the destructor. With a user name it asks for that
// login. It tunnels to any port.
class TinyProxy {
public:
    explicit TinyProxy(const QString& user = {}, const QString& password = {});
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT"
    QString url() const;
    // The request line of every request it took, in order: "GET http://..." or "CONNECT host:port".
    QStringList requests() const;

private:
    bool start(quint16 port);

    QTemporaryDir dir_;
    QString user_;
    QString password_;
    QProcess process_;
    quint16 port_ = 0;
};

// A real microsocks (SOCKS5 proxy) on a free 127.0.0.1 port, started by the constructor and stopped
// by the destructor. Its connections onwards come from 127.0.0.2, so a server can tell them from
// direct ones (see NginxServer's /proxied/).
class MicroSocks {
public:
    MicroSocks();
    ~MicroSocks();
    MicroSocks(const MicroSocks&) = delete;
    MicroSocks& operator=(const MicroSocks&) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "host:port" of every connection it made onwards, in order.
    QStringList connections() const;

private:
    bool start(quint16 port);

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace quorvex::test
