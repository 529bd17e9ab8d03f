#pragma once

#include "core/net/Proxy.h"
#include "core/net/Tls.h"

#include <QByteArray>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace quorvex {

// Where a probe connects and what it asks for, taken from the address being analysed.
struct ProbeTarget {
    enum class Scheme { Http, Https, Ftp };
    Scheme scheme = Scheme::Http;
    QString host;
    int port = 80;
    QString path;     // after the "/" that follows the host, query included (not for FTP); escaped
    QString referer;  // the address up to its last "/", without the user's name and password; "" sends none
    // The user's name and password the address carries (user:password@host), escapes decoded: sent as
    // the transfer sends them, as Basic authorization or as the FTP login.
    std::optional<QString> user;
    QString password;
    // What a site's rule or the options ask an HTTP request to say: "" for the probe's own user
    // agent, and for no Cookie header.
    QString userAgent;
    QByteArray cookie;
    // The item's own "Name: value" lines, sent after the probe's; a Referer, User-Agent or Cookie
    // among them is sent in place of the probe's own.
    QList<QByteArray> headers;
};

// The scheme that decides the dialogue: "http://", "https://" or "ftp://" at the start of the
// address, in any letter case; nullopt for every other address, which is never connected.
std::optional<ProbeTarget::Scheme> probeScheme(const QString& url);
// Splits an address (blanks trimmed) into what the probe needs; nullopt for other schemes.
// A port that is not a number leaves the scheme's default.
std::optional<ProbeTarget> splitProbeUrl(const QString& url);
// The address as it may be shown or logged: a password written in it reads "***".
QString withMaskedPassword(const QString& url);

// One question to one server over one connection: an HTTP/1.0 GET whose header block is read
// and judged, or an FTP dialogue that asks for the size of the file. It keeps no body. The reply
// texts (an HTTP header block, every FTP reply) are appended to the log unchanged; so is the reason
// a secure connection was refused, on a line of its own.
class Probe : public QObject {
    Q_OBJECT
public:
    explicit Probe(QString& log, QObject* parent = nullptr);

    // Forgets the last answer.
    void reset();
    // Forgets the last answer and connects, through the proxy when one is given; done() follows
    // once the reply is judged or the connection failed. An FTP login without a user of the address's
    // own is anonymous, with ftpPassword. An HTTPS server's certificate must pass with trust.
    void start(const ProbeTarget& target, const QByteArray& ftpPassword,
               const std::optional<net::ProxyServer>& proxy = std::nullopt, const net::Trust& trust = net::Trust());
    // Drops the connection; the answer keeps what it holds.
    void close();

    bool linkExists = false;
    QString redirectLocation;  // the last "Location:" header; "" when none
    qint64 probeSize = 0;      // bytes from "Content-Length:" or the "213 " reply; 0 when unknown
    bool probeDone = false;
    // Why the secure connection was refused, as the transfer tells it: the reason, then the
    // socket's own words; "" when it was not.
    QString failure;

    // The request an HTTP probe sends: header values kept on one line and the path percent-encoded.
    // Sent to an HTTP proxy, it names the whole address and carries the proxy's login.
    static QByteArray httpRequest(const ProbeTarget& target, const net::ProxyServer* httpProxy = nullptr);

signals:
    void done();

private:
    enum class FtpStep { Greeting, User, Pass, TypeI, Size, TypeA, Pasv };

    void connected();
    // The secure connection is refused: the reason, then the socket's words for it, if any.
    void refuse(const QString& reason, const QString& detail);
    void readReply();
    void connectionEnded();
    void finish();
    void judgeHttpHead(const QByteArray& head);
    // The complete lines in the buffer, each examined as it arrives; the bytes before scanned
    // hold no line end.
    void readFtpReplies(qsizetype scanned);
    void readFtpLine(const QByteArray& line);
    void ftpReplyComplete(int code, const QByteArray& lastLine);
    void sendFtp(const QByteArray& command, FtpStep next);

    QString& log_;
    QSslSocket socket_;
    ProbeTarget target_;
    net::Trust trust_;
    std::optional<net::ProxyServer> httpProxy_;  // a plain HTTP request goes to it, not to the server
    QByteArray ftpPath_;
    QByteArray ftpPassword_;
    QByteArray received_;       // not yet judged
    qsizetype replyBytes_ = 0;  // read in this probe, at most the bound of a reply
    QStringDecoder decoder_;
    FtpStep ftpStep_ = FtpStep::Greeting;
    int multilineCode_ = 0;            // the code of an FTP reply still spanning lines
    bool mentionsNoSuchFile_ = false;  // the FTP reply being read says so in one of its lines
};

}  // namespace quorvex
