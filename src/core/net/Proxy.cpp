/*
 * Works out which proxy an address is reached through, and keeps the password of the dialog's
 * proxy. ProxySetup::read builds the setup from the settings, forRoute bends a copy of it to a
 * site's rule, and routeFor turns the result into a route; in System mode that route is only a
 * mark, and systemRouteFor finds the server. A proxy that cannot be used is returned as
 * Unsupported instead of being dropped, so that a caller can tell it from no proxy at all. The
 * password goes through one cache for the whole process, shared under a lock by storeProxyPassword
 * and storedProxyPassword.
 */
#include "core/net/Proxy.h"

#include "core/base/Characters.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "core/store/Secrets.h"

#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

namespace quorvex::net {

namespace {
constexpr int defaultProxyPort = 1080;  // curl's, for a proxy named without a port
const QString passwordSecret = QStringLiteral("代理服务器/密码");

// An empty variable counts as unset, as curl counts it.
QString environment(const char* lower, bool upperToo)
{
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty() && upperToo)
        value = qEnvironmentVariable(QByteArray(lower).toUpper().constData());
    return value;
}

// The variables curl takes a proxy from, for the schemes this program fetches.
const char* const proxyVariables[] = {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"};

// curl reads http_proxy in lower case only: HTTP_PROXY may be set by a web server for a CGI program.
QString proxyFromEnvironment(const QString& scheme)
{
    // For "https" the order is https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; for "http" it is
    // http_proxy, all_proxy, ALL_PROXY. The first that is not empty wins.
    QString value =
        environment((scheme + QStringLiteral("_proxy")).toLatin1().constData(), scheme != QLatin1String("http"));
    if (value.isEmpty())
        value = environment("all_proxy", true);
    return value;
}

// A host a proxy may be reached at: an IPv6 address in brackets, or else a name or an IPv4 address
// with none of what ends a host in an address, no blank and no invisible character.
bool isHostName(QStringView host, bool bracketed)
{
    if (bracketed)
        return QHostAddress(host.toString()).protocol() == QAbstractSocket::IPv6Protocol;
    if (host.isEmpty())
        return false;
    for (qsizetype i = 0; i < host.size();) {
        const CodePoint c = codePointAt(host, i);
        if (QStringView(u":/?#[]@\\").contains(host[i]) || QChar::isSpace(c.value) || isInvisibleCharacter(c.value))
            return false;
        // Moves on by a whole code point, so that a character outside the basic plane is judged
        // once and not as two surrogates.
        i += c.width;
    }
    return true;
}

// Gives hosts and no_proxy entries one form, so that they compare as plain text: "[::1]" becomes
// "::1" and "Example.COM." becomes "example.com".
QString hostWithoutBrackets(QString host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host.toLower();
}

// The password read last, so that a run does not unlock the database for every item.
struct PasswordCache {
    // Guards the three fields below. file and key tell which database, opened with which password,
    // the cached text belongs to; a change of either makes the cache miss.
    QMutex lock;
    QString file;
    QString key;
    std::optional<QString> password;
};
PasswordCache& passwordCache()
{
    // Built at the first call, which the language makes safe across threads, and shared by the
    // whole process.
    static PasswordCache cache;
    return cache;
}
}  // namespace

QByteArray ProxyServer::curlAddress() const
{
    const char* scheme = "http";
    switch (kind) {
    case Kind::Unsupported:
        return {};
    case Kind::Socks5:
        scheme = "socks5";
        break;
    case Kind::Socks5Hostname:
        scheme = "socks5h";
        break;
    case Kind::Http:
        break;
    }
    // An IPv6 address needs its brackets back, or its colons would run into the port: "::1" with
    // port 1080 becomes "[::1]:1080".
    const QByteArray name = host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
    return scheme + QByteArrayLiteral("://") + name + ':' + QByteArray::number(port);
}

// Takes the text apart from the left: scheme, path, login, host, port. Once there is some text, a
// fault does not end the parse but sets the kind to Unsupported, so the caller still gets a server
// and does not mistake a bad proxy for none.
std::optional<ProxyServer> parseProxy(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    ProxyServer server;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QStringLiteral("http") : rest.left(schemeEnd).toLower();
    if (schemeEnd >= 0)
        rest = rest.mid(schemeEnd + 3);
    if (scheme == QLatin1String("http"))
        server.kind = ProxyServer::Kind::Http;
    else if (scheme == QLatin1String("socks5"))
        server.kind = ProxyServer::Kind::Socks5;
    else if (scheme == QLatin1String("socks5h"))
        server.kind = ProxyServer::Kind::Socks5Hostname;
    else
        server.kind = ProxyServer::Kind::Unsupported;

    // Without a "/" indexOf gives -1, and left(-1) keeps the whole text; the cuts at a colon below
    // rely on the same. As this comes before the login is split off, a "/" in a password has to be
    // written %2F.
    rest = rest.left(rest.indexOf(QLatin1Char('/')));  // a path after the proxy means nothing
    // The last "@" ends the login, so a password may hold one: "u:a@b@host" has the password
    // "a@b".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString login = rest.left(at);
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        // Decoded only after the split, so that a %3A in the user's name is not taken for the
        // colon before the password.
        server.user = QString::fromUtf8(QByteArray::fromPercentEncoding(login.left(colon).toUtf8()));
        if (colon >= 0)
            server.password = QString::fromUtf8(QByteArray::fromPercentEncoding(login.mid(colon + 1).toUtf8()));
        rest = rest.mid(at + 1);
    }
    QString portText;
    const bool bracketed = rest.startsWith(QLatin1Char('['));
    if (bracketed) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        const QString after = close < 0 ? QString() : rest.mid(close + 1);
        // Refuses "[::1", which is never closed, and "[::1]x", where something other than a port
        // follows the bracket.
        if (close < 0 || !(after.isEmpty() || after.startsWith(QLatin1Char(':'))))
            server.kind = ProxyServer::Kind::Unsupported;
        server.host = rest.mid(1, close - 1);
        portText = after.mid(1);
    } else {
        // An IPv6 address without brackets is split at its last colon: "fe80::1" gives the host
        // "fe80:" and the port "1". isHostName then refuses the colon left in the host.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        server.host = rest.left(colon);
        if (colon >= 0)
            portText = rest.mid(colon + 1);
    }
    server.port = defaultProxyPort;
    // A bare colon at the end, as in "host:", keeps the default port.
    if (!portText.isEmpty()) {
        bool ok = false;
        server.port = portText.toInt(&ok);
        if (!ok || server.port < 1 || server.port > 65535)
            server.kind = ProxyServer::Kind::Unsupported;
    }
    if (!isHostName(server.host, bracketed))
        server.kind = ProxyServer::Kind::Unsupported;
    return server;
}

bool bypassesProxy(const QString& noProxy, const QString& host)
{
    // The star counts only when it is the whole list; among other entries it is compared like a
    // name.
    if (noProxy.trimmed() == QLatin1String("*"))
        return true;
    const QString name = hostWithoutBrackets(host);
    if (name.isEmpty())
        return false;
    QHostAddress address;
    const bool isAddress = address.setAddress(name);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
        if (isAddress) {
            if (entry.contains(QLatin1Char('/'))) {
                const auto subnet = QHostAddress::parseSubnet(entry);
                if (subnet.second >= 0 && address.isInSubnet(subnet))
                    return true;
            } else if (QHostAddress(hostWithoutBrackets(entry)) == address) {
                return true;
            }
            continue;
        }
        // With its dot gone, ".example.com" means the same as "example.com": both cover the domain
        // itself and the names below it.
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        entry = hostWithoutBrackets(entry);
        if (!entry.isEmpty() && (name == entry || name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

QString modeText(ProxySetup::Mode mode)
{
    switch (mode) {
    case ProxySetup::Mode::None:
        return QStringLiteral("none");
    case ProxySetup::Mode::Http:
        return QStringLiteral("http");
    case ProxySetup::Mode::Socks5:
        return QStringLiteral("socks5");
    case ProxySetup::Mode::System:
        return QStringLiteral("system");
    case ProxySetup::Mode::Environment:
        break;
    }
    return QStringLiteral("environment");
}

ProxySetup::Mode modeFromText(const QString& text)
{
    // Compares with what modeText writes, so each mode's text stands in one place. An empty or
    // unknown text falls through to Environment.
    for (const auto mode :
         {ProxySetup::Mode::None, ProxySetup::Mode::Http, ProxySetup::Mode::Socks5, ProxySetup::Mode::System}) {
        if (text == modeText(mode))
            return mode;
    }
    return ProxySetup::Mode::Environment;
}

ProxySetup ProxySetup::read()
{
    ProxySetup setup;
    setup.mode = modeFromText(settings::read(keys::proxyMode));
    // A proxy set by hand is asked for the target's name: behind it this machine may resolve none.
    // It is read whatever the mode, for the sites whose rules ask for it.
    setup.server.kind = setup.mode == Mode::Socks5 ? ProxyServer::Kind::Socks5Hostname : ProxyServer::Kind::Http;
    setup.server.host = settings::read(keys::proxyHost).trimmed();
    bool ok = false;
    const int port = settings::read(keys::proxyPort).trimmed().toInt(&ok);
    // A port that is missing, not a number or out of range becomes 1080 here, whereas parseProxy
    // refuses a bad one.
    setup.server.port = ok && port >= 1 && port <= 65535 ? port : defaultProxyPort;
    setup.server.user = settings::read(keys::proxyUser);
    // Reading the password may open the database, so it is left alone where no login would be
    // sent. A failed read leaves the password empty.
    if (!setup.server.user.isEmpty() && !setup.server.host.isEmpty())
        setup.server.password = storedProxyPassword().value_or(QString());
    return setup;
}

ProxySetup ProxySetup::forRoute(SiteRule::Route route) const
{
    ProxySetup setup = *this;
    switch (route) {
    case SiteRule::Route::Default:
        break;
    case SiteRule::Route::Direct:
        setup.mode = Mode::None;
        break;
    case SiteRule::Route::Proxy:
        // read makes the kind Socks5Hostname in Socks5 mode alone, so a rule that asks for the
        // proxy while the options say none, environment or system gets an HTTP one.
        setup.mode = server.kind == ProxyServer::Kind::Http ? Mode::Http : Mode::Socks5;
        if (server.host.isEmpty())
            setup.server.kind = ProxyServer::Kind::Unsupported;
        break;
    case SiteRule::Route::System:
        setup.mode = Mode::System;
        break;
    }
    return setup;
}

ProxyRoute ProxySetup::routeFor(const QString& scheme, const QString& host) const
{
    switch (mode) {
    case Mode::None:
        return {};
    case Mode::Http:
    case Mode::Socks5:
        return {server, false};
    case Mode::System:
        // Only the mark is set, because systemRouteFor needs the full address and this method has
        // just its scheme and host.
        return {std::nullopt, false, true};
    case Mode::Environment:
        break;
    }
    ProxyRoute route;
    route.fromEnvironment = true;
    // A host in no_proxy leaves the server empty but fromEnvironment set, which tells a direct
    // route found here from one that the None mode fixed.
    if (!bypassesProxy(environment("no_proxy", true), host))
        route.server = parseProxy(proxyFromEnvironment(scheme.toLower()));
    return route;
}

ProxyRoute systemRouteFor(const QUrl& url)
{
    ProxyRoute route;
    route.fromSystem = true;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return route;
    // Only the first proxy of the list is used; the alternatives after it are not tried.
    const QNetworkProxy& first = proxies.first();
    ProxyServer server;
    switch (first.type()) {
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::DefaultProxy:
        // Direct, but still marked as the system's answer.
        return route;
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        server.kind = ProxyServer::Kind::Http;
        break;
    case QNetworkProxy::Socks5Proxy:
        server.kind = ProxyServer::Kind::Socks5Hostname;
        break;
    case QNetworkProxy::FtpCachingProxy:
        server.kind = ProxyServer::Kind::Unsupported;
        break;
    }
    server.host = first.hostName();
    server.port = first.port();
    server.user = first.user();
    server.password = first.password();
    // Qt gives an IPv6 host without brackets, so a colon in it stands in for them. No upper bound
    // is needed, as Qt's port has 16 bits.
    if (!isHostName(server.host, server.host.contains(QLatin1Char(':'))) || server.port < 1)
        server.kind = ProxyServer::Kind::Unsupported;
    route.server = server;
    return route;
}

QString withoutPassword(const QString& proxyText)
{
    // A scheme is the start before "://" only where it holds none of the login's marks.
    qsizetype loginStart = proxyText.indexOf(QLatin1String("://"));
    static const QRegularExpression notScheme(QStringLiteral("[:/@]"));
    loginStart = loginStart < 0 || proxyText.left(loginStart).contains(notScheme) ? 0 : loginStart + 3;
    const qsizetype at = proxyText.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = at < loginStart ? -1 : proxyText.indexOf(QLatin1Char(':'), loginStart);
    // A colon after the last "@" belongs to the port, so "user@host:80" comes back unchanged.
    if (colon < 0 || colon > at)
        return proxyText;
    return proxyText.left(colon + 1) + QStringLiteral("***") + proxyText.mid(at);
}

QString withoutProxyPasswords(const QString& message)
{
    QString shown = message;
    for (const char* name : proxyVariables) {
        // HTTP_PROXY is covered as well, though proxyFromEnvironment does not read it.
        for (const QByteArray& variable : {QByteArray(name), QByteArray(name).toUpper()}) {
            const QString value = qEnvironmentVariable(variable.constData());
            if (!value.isEmpty())
                shown.replace(value, withoutPassword(value));
        }
    }
    return shown;
}

bool storeProxyPassword(const QString& password)
{
    store::Database db;
    if (!db.openFromSettings() || !store::writeSecret(db, passwordSecret, password))
        return false;
    // Reached only once the database holds the password, so a failed write leaves the cache as it
    // was.
    PasswordCache& cache = passwordCache();
    QMutexLocker locked(&cache.lock);
    cache.file = store::databaseFile(settings::productFolder());
    cache.key = settings::read(keys::databasePassword);
    cache.password = password;
    return true;
}

std::optional<QString> storedProxyPassword()
{
    const QString file = store::databaseFile(settings::productFolder());
    const QString key = settings::read(keys::databasePassword);
    PasswordCache& cache = passwordCache();
    // Held during the database read too, so that threads asking together wait for one read instead
    // of each opening the database.
    QMutexLocker locked(&cache.lock);
    if (cache.password && cache.file == file && cache.key == key)
        return cache.password;
    store::Database db;
    if (!db.openFromSettings())
        return std::nullopt;
    const std::optional<QString> password = store::readSecret(db, passwordSecret);
    // A failure is not cached: the next call tries the database again.
    if (password) {
        cache.file = file;
        cache.key = key;
        cache.password = password;
    }
    return password;
}

}  // namespace quorvex::net
