#include "core/probe/Probe.h"

#include "core/probe/UrlRoutines.h"

#include <QNetworkProxy>
#include <QUrl>

#include <algorithm>

namespace quorvex {

namespace {
// The most that is read of an HTTP reply's header block, or of all the replies of an FTP
// dialogue; the rest is never judged.
constexpr qsizetype replyLimit = 64 * 1024;

int defaultPort(ProbeTarget::Scheme scheme)
{
    switch (scheme) {
    case ProbeTarget::Scheme::Https:
        return 443;
    case ProbeTarget::Scheme::Ftp:
        return 21;
    case ProbeTarget::Scheme::Http:
        break;
    }
    return 80;
}

// Spaces, control characters and everything beyond ASCII as %XX of their UTF-8 bytes, so no
// text can break the line it is sent on.
QByteArray lineSafe(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// A header's value on its line: without the control characters that could end it.
QByteArray headerSafe(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            out += c;
    }
    return out;
}

// A size as the reply states it; anything that is not a whole number of bytes counts as unknown.
qint64 sizeValue(const QByteArray& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : 0;
}

bool startsWithName(const QByteArray& line, const char* name)
{
    return line.size() >= qsizetype(qstrlen(name)) && qstrnicmp(line.constData(), name, qstrlen(name)) == 0;
}

// Where the header block ends in bytes: the index just past its blank line ("\r\n\r\n" or "\n\n"),
// or -1. Only line ends at or after from are looked at.
qsizetype headEnd(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype lf = bytes.indexOf('\n', from); lf >= 0; lf = bytes.indexOf('\n', lf + 1)) {
        if (bytes.size() > lf + 1 && bytes[lf + 1] == '\n')
            return lf + 2;
        if (bytes.size() > lf + 2 && bytes[lf + 1] == '\r' && bytes[lf + 2] == '\n')
            return lf + 3;
    }
    return -1;
}

// How the socket reaches the server: straight, or through the proxy's tunnel.
QNetworkProxy socketProxy(const std::optional<net::ProxyServer>& proxy)
{
    if (!proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy route(proxy->kind == net::ProxyServer::Kind::Http ? QNetworkProxy::HttpProxy
                                                                    : QNetworkProxy::Socks5Proxy,
                        proxy->host, quint16(proxy->port), proxy->user, proxy->password);
    if (proxy->kind == net::ProxyServer::Kind::Socks5)
        route.setCapabilities(route.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return route;
}

// Where the authority of an address that has "://" runs: from there to the path, the query or the
// fragment; and where its host starts, after the user's name and password.
struct Authority {
    qsizetype start = 0, end = 0, hostStart = 0;
};
Authority authorityOf(const QString& u)
{
    Authority a;
    a.start = u.indexOf(QLatin1String("://")) + 3;
    a.end = a.start;
    while (a.end < u.size() && !QStringView(u"/?#").contains(u[a.end]))
        ++a.end;
    a.hostStart = a.start + QStringView(u).mid(a.start, a.end - a.start).lastIndexOf(QLatin1Char('@')) + 1;
    return a;
}

// A line sent to an FTP server cannot carry these: they would end its command early.
bool endsAnFtpCommand(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The three digits at the start of an FTP reply line, or 0.
int ftpCode(const QByteArray& line)
{
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
    }
    return line.left(3).toInt();
}
}  // namespace

std::optional<ProbeTarget::Scheme> probeScheme(const QString& url)
{
    const struct {
        const char* prefix;
        ProbeTarget::Scheme scheme;
    } schemes[] = {
        {"http://", ProbeTarget::Scheme::Http},
        {"https://", ProbeTarget::Scheme::Https},
        {"ftp://", ProbeTarget::Scheme::Ftp},
    };
    for (const auto& s : schemes) {
        if (url.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive))
            return s.scheme;
    }
    return std::nullopt;
}

std::optional<ProbeTarget> splitProbeUrl(const QString& url)
{
    const QString u = trimBlanks(url);
    const std::optional<ProbeTarget::Scheme> scheme = probeScheme(u);
    if (!scheme)
        return std::nullopt;
    ProbeTarget t;
    t.scheme = *scheme;
    t.port = defaultPort(*scheme);

    // The authority runs from "://" to the path, the query or the fragment. A port that is not a
    // number stands for none, as the list has always read it; any number is kept, so that one the
    // socket cannot use is refused rather than replaced. QUrl takes the rest apart.
    const Authority a = authorityOf(u);
    const qsizetype start = a.start;
    const qsizetype end = a.end;
    const QStringView authority = QStringView(u).mid(start, end - start);
    const qsizetype hostStart = a.hostStart - start;
    if (hostStart > 0) {
        const QStringView login = authority.left(hostStart - 1);
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        t.user = QUrl::fromPercentEncoding(login.left(colon).toUtf8());
        if (colon >= 0)
            t.password = QUrl::fromPercentEncoding(login.mid(colon + 1).toUtf8());
    }
    qsizetype hostEnd = authority.size();
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= hostStart && colon > authority.lastIndexOf(QLatin1Char(']'))) {
        hostEnd = colon;
        bool ok = false;
        const int port = authority.mid(colon + 1).trimmed().toInt(&ok);
        if (ok)
            t.port = port;
    }
    // The login is taken apart above: QUrl refuses one with a second "@", which curl takes.
    const QUrl parsed(u.left(start) + authority.mid(hostStart, hostEnd - hostStart).toString() + u.mid(end));
    if (!parsed.isValid())
        return t;  // no host: never connected
    t.host = parsed.host();
    t.path = parsed.path(QUrl::FullyEncoded).mid(1);
    // An FTP server is asked for the file alone, as the transfer asks for it.
    if (t.scheme != ProbeTarget::Scheme::Ftp) {
        if (parsed.hasQuery())
            t.path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
        if (parsed.hasFragment())
            t.path += QLatin1Char('#') + parsed.fragment(QUrl::FullyEncoded);
    }

    // The address up to its last "/", or all of it when no path follows the host; never the
    // user's name and password.
    const QString shown = u.left(start) + authority.mid(hostStart).toString() + u.mid(end);
    const qsizetype shownEnd = end - hostStart;
    t.referer = shownEnd < shown.size() && shown[shownEnd] == QLatin1Char('/')
                    ? shown.left(shown.lastIndexOf(QLatin1Char('/')))
                    : shown;
    return t;
}

QString withMaskedPassword(const QString& url)
{
    if (!url.contains(QLatin1String("://")))
        return url;
    const Authority a = authorityOf(url);
    const qsizetype colon = a.hostStart > a.start ? url.indexOf(QLatin1Char(':'), a.start) : -1;
    if (colon < 0 || colon >= a.hostStart - 1)
        return url;
    return url.left(colon + 1) + QStringLiteral("***") + url.mid(a.hostStart - 1);
}

Probe::Probe(QString& log, QObject* parent) : QObject(parent), log_(log), decoder_(QStringConverter::Utf8)
{
    connect(&socket_, &QSslSocket::connected, this, [this] {
        if (target_.scheme == ProbeTarget::Scheme::Http)
            socket_.write(httpRequest(target_, httpProxy_ ? &*httpProxy_ : nullptr));
    });
    connect(&socket_, &QSslSocket::encrypted, this, [this] { socket_.write(httpRequest(target_)); });
    connect(&socket_, &QSslSocket::readyRead, this, &Probe::readReply);
    connect(&socket_, &QSslSocket::disconnected, this, &Probe::connectionEnded);
    // The certificate's errors come first; the handshake's failure follows them, or comes alone.
    connect(&socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        const std::optional<net::TlsProblem> problem = net::sslTlsProblem(errors);
        if (!problem)
            return;
        for (const QSslError& e : errors) {
            if (e.error() != QSslError::NoError && net::sslTlsProblem({e}) == problem)
                return refuse(trust_.reasonFor(*problem), e.errorString());
        }
    });
    connect(&socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        const bool tls = error == QAbstractSocket::SslHandshakeFailedError ||
                         error == QAbstractSocket::SslInternalError ||
                         error == QAbstractSocket::SslInvalidUserDataError;
        if (tls && failure.isEmpty())
            refuse(net::tlsProblemText(net::TlsProblem::Handshake), socket_.errorString());
        connectionEnded();
    });
}

void Probe::refuse(const QString& reason, const QString& detail)
{
    if (probeDone || !failure.isEmpty())
        return;
    failure = detail.isEmpty() ? reason : reason + QStringLiteral("：") + detail;
    log_ += QStringLiteral("出错信息：") + failure + QStringLiteral("\r\n");
}

QByteArray Probe::httpRequest(const ProbeTarget& t, const net::ProxyServer* httpProxy)
{
    QByteArray host = QUrl::toAce(t.host);
    if (t.host.contains(QLatin1Char(':')))
        host = '[' + lineSafe(t.host) + ']';  // an IPv6 address
    else if (host.isEmpty())
        host = lineSafe(t.host);
    if (t.port != defaultPort(t.scheme))
        host += ':' + QByteArray::number(t.port);
    QByteArray target = '/' + lineSafe(t.path);
    QByteArray login;
    if (t.user)
        login = "Authorization: Basic " + (*t.user + QLatin1Char(':') + t.password).toUtf8().toBase64() + "\r\n";
    if (httpProxy) {
        target.prepend("http://" + host);
        if (!httpProxy->user.isEmpty())
            login += "Proxy-Authorization: Basic " +
                     (httpProxy->user + QLatin1Char(':') + httpProxy->password).toUtf8().toBase64() + "\r\n";
    }
    QByteArray own;
    const auto ownNames = [&t](const char* name) {
        return std::any_of(t.headers.begin(), t.headers.end(), [name](const QByteArray& line) {
            return line.left(line.indexOf(':')).trimmed().compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    for (const QByteArray& line : t.headers)
        own += headerSafe(line) + "\r\n";
    const QByteArray referer =
        t.referer.isEmpty() || ownNames("Referer") ? QByteArray() : "Referer:" + lineSafe(t.referer) + "\r\n";
    const QByteArray agent = t.userAgent.isEmpty() ? QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)")
                                                   : headerSafe(t.userAgent.toUtf8());
    const QByteArray agentLine = ownNames("User-Agent") ? QByteArray() : "User-Agent: " + agent + "\r\n";
    const QByteArray cookie =
        t.cookie.isEmpty() || ownNames("Cookie") ? QByteArray() : "Cookie: " + headerSafe(t.cookie) + "\r\n";
    return "GET " + target + " HTTP/1.0\r\n" + "Host:" + host + "\r\n" + "Accept: */*\r\n" + referer + agentLine +
           "Pragma: no-cache\r\n" + "Cache-Control: no-cache\r\n" + "Connection: close\r\n" + cookie + own + login +
           "\r\n";
}

void Probe::reset()
{
    socket_.abort();
    linkExists = false;
    redirectLocation.clear();
    probeSize = 0;
    probeDone = false;
    failure.clear();
    received_.clear();
    replyBytes_ = 0;
    decoder_.resetState();
    ftpStep_ = FtpStep::Greeting;
    multilineCode_ = 0;
}

void Probe::start(const ProbeTarget& target, const QByteArray& ftpPassword,
                  const std::optional<net::ProxyServer>& proxy, const net::Trust& trust)
{
    reset();
    target_ = target;
    trust_ = trust;
    // Plain HTTP asks an HTTP proxy for the whole address, as curl does: many proxies tunnel to the
    // HTTPS port only. Every other dialogue goes through the proxy's tunnel.
    const bool forwarded =
        proxy && proxy->kind == net::ProxyServer::Kind::Http && target.scheme == ProbeTarget::Scheme::Http;
    httpProxy_ = forwarded ? proxy : std::nullopt;
    ftpPassword_ = ftpPassword;

    // The file an FTP server is asked about is the path with its escapes decoded, as the transfer
    // asks for it.
    ftpPath_ = QByteArray::fromPercentEncoding(target.path.toUtf8());

    // A port the socket cannot use, or an FTP path or login that would end its command early, is not asked.
    if (target.host.isEmpty() || target.port < 1 || target.port > 65535 ||
        (target.scheme == ProbeTarget::Scheme::Ftp &&
         (endsAnFtpCommand(ftpPath_) || endsAnFtpCommand(target.user.value_or(QString()).toUtf8()) ||
          endsAnFtpCommand(target.password.toUtf8()))) ||
        (proxy && proxy->kind == net::ProxyServer::Kind::Unsupported)) {  // never around the proxy
        finish();
        return;
    }
    socket_.setProxy(forwarded ? QNetworkProxy(QNetworkProxy::NoProxy) : socketProxy(proxy));
    if (forwarded) {
        socket_.connectToHost(proxy->host, quint16(proxy->port));
    } else if (target.scheme == ProbeTarget::Scheme::Https) {
        // Without its certificates no secure connection is made: the system's store alone would
        // refuse the user's own servers for a reason that is not the true one.
        if (const std::optional<QString>& unusable = trust.fileError()) {
            refuse(*unusable, {});
            finish();
            return;
        }
        socket_.setSslConfiguration(trust.socketConfiguration(QSslConfiguration::defaultConfiguration()));
        socket_.connectToHostEncrypted(target.host, quint16(target.port));
    } else {
        socket_.connectToHost(target.host, quint16(target.port));
    }
}

void Probe::close()
{
    socket_.abort();
}

void Probe::finish()
{
    if (probeDone)
        return;
    probeDone = true;
    socket_.abort();
    emit done();
}

void Probe::connectionEnded()
{
    if (probeDone)
        return;
    // A server that closes before the blank line has still said what it said.
    if (target_.scheme != ProbeTarget::Scheme::Ftp && !received_.isEmpty()) {
        log_ += decoder_(received_);
        judgeHttpHead(received_);
    }
    finish();
}

void Probe::readReply()
{
    if (probeDone)
        return;
    const QByteArray bytes = socket_.read(replyLimit - replyBytes_);
    replyBytes_ += bytes.size();
    const qsizetype scanned = received_.size();
    received_ += bytes;
    if (target_.scheme == ProbeTarget::Scheme::Ftp) {
        log_ += decoder_(bytes);
        readFtpReplies(scanned);
        if (replyBytes_ >= replyLimit)
            finish();  // a reply that never ends is not waited for
        return;
    }
    // The header block ends with an empty line; what follows is the body, which is never kept. A
    // blank line of "\r\n\r\n" may have begun in the bytes before.
    const qsizetype end = headEnd(received_, std::max<qsizetype>(scanned - 2, 0));
    if (end < 0 && received_.size() < replyLimit)
        return;
    const QByteArray head = received_.left(end < 0 ? replyLimit : end);
    log_ += decoder_(head);
    judgeHttpHead(head);
    finish();
}

void Probe::judgeHttpHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    bool located = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            if (!startsWithName(line, "HTTP/"))
                continue;
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const int code = parts.value(1).toInt(&ok);
            if (ok && code >= 200 && code <= 299)
                linkExists = true;
            else if (ok && code >= 400 && code <= 599)
                linkExists = false;
        } else if (startsWithName(line, "Location:")) {
            redirectLocation = QString::fromUtf8(line.mid(9).trimmed());
            located = true;
        } else if (startsWithName(line, "Content-Length:")) {
            probeSize = sizeValue(line.mid(15));
        }
    }
    if (located)
        linkExists = true;
}

void Probe::readFtpReplies(qsizetype scanned)
{
    qsizetype start = 0;
    for (qsizetype end = received_.indexOf('\n', scanned); !probeDone && end >= 0;
         end = received_.indexOf('\n', start)) {
        QByteArray line = received_.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        readFtpLine(line);
    }
    received_.remove(0, start);
}

void Probe::readFtpLine(const QByteArray& line)
{
    const int code = ftpCode(line);
    const char mark = line.size() > 3 ? line[3] : ' ';
    if (multilineCode_ == 0) {
        if (code == 0)
            return;  // text outside any reply
        mentionsNoSuchFile_ = false;
        if (mark == '-')
            multilineCode_ = code;
    }
    mentionsNoSuchFile_ = mentionsNoSuchFile_ || line.toLower().contains("no such file");
    if (mark != ' ' || (multilineCode_ != 0 && code != multilineCode_))
        return;  // the reply goes on
    multilineCode_ = 0;
    ftpReplyComplete(code, line);
}

void Probe::ftpReplyComplete(int code, const QByteArray& lastLine)
{
    if (code < 200)
        return;  // a preliminary reply: the real one follows
    switch (ftpStep_) {
    case FtpStep::Greeting:
        sendFtp("USER " + (target_.user ? target_.user->toUtf8() : QByteArray("anonymous")), FtpStep::User);
        break;
    case FtpStep::User:
        if (code == 230)  // logged in without a password
            sendFtp("TYPE I", FtpStep::TypeI);
        else
            sendFtp("PASS " + (target_.user ? target_.password.toUtf8() : ftpPassword_), FtpStep::Pass);
        break;
    case FtpStep::Pass:
        sendFtp("TYPE I", FtpStep::TypeI);
        break;
    case FtpStep::TypeI:
        sendFtp("SIZE /" + ftpPath_, FtpStep::Size);
        break;
    case FtpStep::Size:
        // Only this answer says whether the file is there; a greeting may say anything.
        if (code == 213) {
            probeSize = sizeValue(lastLine.mid(3));
            linkExists = true;
            finish();
        } else if (mentionsNoSuchFile_) {
            linkExists = false;
            finish();
        } else {
            sendFtp("TYPE A", FtpStep::TypeA);
        }
        break;
    case FtpStep::TypeA:
        sendFtp("PASV", FtpStep::Pasv);
        break;
    case FtpStep::Pasv:
        finish();  // nothing is left to ask
        break;
    }
}

void Probe::sendFtp(const QByteArray& command, FtpStep next)
{
    ftpStep_ = next;
    socket_.write(command + "\r\n");
}

}  // namespace quorvex
