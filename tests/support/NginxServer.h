#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvex::test {

// A real nginx on a free 127.0.0.1 port with its own prefix, config and document root, started by
// the constructor (isRunning() tells) and stopped by the destructor. It serves:
//   /NAME           the file root()/NAME, with its length; *.htm and *.html as text/html
//   /slow/NAME      the same file at 16 KB a second (for stopping a transfer halfway)
//   /signed/NAME?md5=…&expires=…  the file to an address signed as nginx's secure_link does, with the
//                   secret "quorvex" (signedUrl); 410 once expired, 403 when the signature is wrong; at
//                   32 KB a second with slow=1 added (outside the signature)
//   /redirect/NAME  a 302 to /NAME
//   /to-file        a 302 to file:///etc/hostname
//   /to?to=URL      a 302 to URL, as given
//   /connection     the number of the connection that asked (shows whether a client reused it)
//   /status/403     a 403 with no body; /status/404 a 404 with a short body; /status/500 nginx's own 500
//   /status/own404/NAME  a 404 with the site's own page, the file root()/404.htm
//   /proxied/NAME   the file, only to a client on 127.0.0.2 (a proxy); a 403 to everyone else
//   /utf8/NAME      the file, said to be in UTF-8 by its Content-Type (charset=utf-8)
//   /private/NAME   the file, to a client that logs in (Basic) as alice with the password "p@ss wörd";
//                   a 401 to everyone else
//   /named/NAME     the file, named "报告.pdf" by its Content-Disposition (filename* in UTF-8, and
//                   "report.pdf" as filename)
//   /slow-named/NAME  the same at 16 KB a second
//   /named-redirect.php  a 302 named "wrong.txt" by its Content-Disposition, to /redirect-target.bin
//   /https/NAME     a 302 to httpsUrl("/NAME") (with TLS)
//   /needs-referrer/NAME  the file, to a request whose Referer is http://pages.example/list.htm; else a 403
//   /needs-agent/NAME     the file, to a request whose User-Agent is QuorvexTest/1.0; else a 403
//   /needs-cookie/NAME    the file, to a request with the cookie login=yes; else a 403
//   /no-cookie/NAME, /no-referrer/NAME  the file, to a request without any cookie or referrer; else a 403
//   /proxy.pac      the file root()/proxy.pac as a proxy auto-config file
// With TLS it serves every path over HTTPS too, on ports of its own, each with a certificate that a
// certificate authority of the test's own signed (caFile(), made once a process with openssl).
class NginxServer {
public:
    enum class Tls { Off, On };
    // The certificates the HTTPS ports show: for 127.0.0.1 and localhost, the same but expired in
    // 2020, and one for wrong.example alone.
    enum class Certificate { Good, Expired, WrongName };
    enum class Protocol { Http1, Http2 };

    explicit NginxServer(Tls tls = Tls::Off);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString root() const;
    // "http://127.0.0.1:PORT" + path; path starts with "/".
    QString url(const QString& path) const;
    // "https://127.0.0.1:PORT" + path on the port that shows the certificate over the protocol.
    QString httpsUrl(const QString& path, Certificate certificate = Certificate::Good,
                     Protocol protocol = Protocol::Http1) const;
    // The PEM file of the authority that signed every certificate of the HTTPS ports; empty when
    // openssl could not make them.
    static QString caFile();
    // The access log (as accessLog()) or the log of the HTTPS ports, one line a request: port, the
    // protocol ("HTTP/1.1", "HTTP/2.0"), status, path, "r" for a resumed TLS session (else "."), the
    // connection's number. nginx writes a line once the answer is out, so
    // a client may have the answer first: waits, up to 10 s, until count lines contain the text, and
    // gives those lines.
    enum class Log { Access, Tls };
    QStringList awaitLines(Log log, const QString& containing, qsizetype count) const;
    // url("/signed/" + name) signed until expires (seconds since the epoch), as secure_link checks it.
    QString signedUrl(const QString& name, qint64 expires) const;
    // Writes root()/name.
    bool addFile(const QString& name, const QByteArray& bytes) const;
    QString errorLog() const;
    // One line a request: status, body bytes sent, "Range", "If-Range", path.
    QString accessLog() const;

private:
    bool start(quint16 port);

    const Tls tls_;
    QTemporaryDir prefix_;
    QProcess process_;
    quint16 port_ = 0;
    // Good over HTTP/1.1, good over HTTP/2, expired, wrong name.
    quint16 httpsPorts_[4] = {};
};

}  // namespace quorvex::test
