#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvex::test {

// A real FTP server (pyftpdlib run by /usr/bin/python3) on a free 127.0.0.1 port: anonymous, and for
// the user alice with the password "p@ss wörd", read-only over root(). Started by the constructor
// (isRunning() tells), stopped by the destructor.
// With bytesPerSecond, every download is sent no faster than that.
class FtpServer {
public:
    explicit FtpServer(int bytesPerSecond = 0);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString root() const { return root_.path(); }
    // "ftp://127.0.0.1:PORT" + path; path starts with "/".
    QString url(const QString& path) const;
    // Writes root()/name.
    bool addFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir root_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace quorvex::test
