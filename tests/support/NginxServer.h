#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvex::test {

// A real nginx on a free 127.0.0.1 port with its own prefix, config and document root, started by
// the constructor (isRunning() tells) and stopped by the destructor. It serves:
//   /NAME           the file root()/NAME, with its length; *.htm and *.html as text/html
//   /slow/NAME      the same file at 16 KB a second (for stopping a transfer halfway)
//   /redirect/NAME  a 302 to /NAME
//   /to-file        a 302 to file:///etc/hostname
//   /connection     the number of the connection that asked (shows whether a client reused it)
//   /status/403     a 403 with no body; /status/404 a 404 with a short body; /status/500 nginx's own 500
//   /status/own404/NAME  a 404 with the site's own page, the file root()/404.htm
//   /proxied/NAME   the file, only to a client on 127.0.0.2 (a proxy); a 403 to everyone else
//   /named/NAME     the file, named "报告.pdf" by its Content-Disposition (filename* in UTF-8, and
//                   "report.pdf" as filename)
//   /slow-named/NAME  the same at 16 KB a second
//   /named-redirect.php  a 302 named "wrong.txt" by its Content-Disposition, to /redirect-target.bin
class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString root() const;
    // "http://127.0.0.1:PORT" + path; path starts with "/".
    QString url(const QString& path) const;
    // Writes root()/name.
    bool addFile(const QString& name, const QByteArray& bytes) const;
    QString errorLog() const;
    // One line a request: status, body bytes sent, "Range", "If-Range", path.
    QString accessLog() const;

private:
    bool start(quint16 port);

    QTemporaryDir prefix_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace quorvex::test
