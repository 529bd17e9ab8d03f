/*
 * Turns the text of a cookies.txt into a list of cookies and picks from it those that go with one
 * request. read bounds the file and hands its bytes to parse, which cuts them into lines and gives
 * them to cookieOf; a line that fails there is counted, and the rest of the file still loads.
 * cookieOf leaves domains in lower case without a leading dot, and headerFor relies on that: it
 * brings the address's host to the same form and then compares plain strings.
 */
#include "core/net/Cookies.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>

namespace quorvex::net {

namespace {
const QByteArray httpOnlyMark = "#HttpOnly_";

// The match is exact: "true" in lower case gives nullopt, and cookieOf then drops the line.
std::optional<bool> flag(const QByteArray& field)
{
    if (field == "TRUE")
        return true;
    if (field == "FALSE")
        return false;
    return std::nullopt;
}

// A name or an address in ASCII, as exports write them (an international name in its ACE form).
bool isDomain(const QByteArray& domain)
{
    if (domain.isEmpty() || domain.startsWith('.') || domain.endsWith('.') || domain.contains(".."))
        return false;
    // Capitals fail here, so cookieOf lowers the domain first. The ":" admits an IPv6 address,
    // whose brackets cookieOf has already taken off.
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == ':';
    });
}

// What a cookie's name or value cannot hold without changing the header: a control character, and
// the ";" that ends it; a name also no "=" and no blank.
bool fitsHeader(const QByteArray& text, bool isName)
{
    return std::none_of(text.begin(), text.end(), [isName](char c) {
        // Where char is signed, a UTF-8 byte such as 0xe4 would be negative and count as a control
        // character without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == ';' || (isName && (c == '=' || c == ' '));
    });
}

std::optional<Cookie> cookieOf(QByteArray line)
{
    Cookie cookie;
    // This mark begins with "#" itself, so it has to be tested before the comment test below.
    if (line.startsWith(httpOnlyMark)) {
        cookie.httpOnly = true;
        line.remove(0, httpOnlyMark.size());
    } else if (line.startsWith('#')) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.split('\t');
    // Six fields are a cookie whose empty value came without its tab; fields.value(6) below then
    // gives an empty value.
    if (fields.size() != 6 && fields.size() != 7)
        return std::nullopt;
    QByteArray domain = fields[0].toLower();
    if (domain.startsWith('.'))
        domain.remove(0, 1);
    if (domain.startsWith('[') && domain.endsWith(']'))
        domain = domain.mid(1, domain.size() - 2);
    const std::optional<bool> subdomains = flag(fields[1]);
    const std::optional<bool> secure = flag(fields[3]);
    bool numeric = false;
    cookie.expires = fields[4].toLongLong(&numeric);
    if (!isDomain(domain) || !subdomains || !secure || !numeric || cookie.expires < 0 || !fields[2].startsWith('/'))
        return std::nullopt;
    const bool isAddress = !QHostAddress(QString::fromLatin1(domain)).isNull();
    // A cookie for every host of a top-level domain, or for the hosts "below" an address, is none
    // a browser keeps.
    if (*subdomains && (isAddress || !domain.contains('.')))
        return std::nullopt;
    cookie.domain = QString::fromLatin1(domain);
    cookie.includeSubdomains = *subdomains;
    cookie.path = QString::fromUtf8(fields[2]);
    cookie.secure = *secure;
    cookie.name = fields[5];
    cookie.value = fields.value(6);
    if (!fitsHeader(cookie.name, true) || !fitsHeader(cookie.value, false) ||
        !fitsHeader(fields[2], false))
        return std::nullopt;
    return cookie;
}

bool domainMatches(const Cookie& cookie, const QString& host, bool hostIsAddress)
{
    if (host == cookie.domain)
        return true;
    return cookie.includeSubdomains && !hostIsAddress && host.endsWith(QLatin1Char('.') + cookie.domain);
}

// A request path is below a cookie's path where it is that path, or goes on after it at a "/".
bool pathMatches(const QString& cookiePath, const QString& path)
{
    if (!path.startsWith(cookiePath))
        return false;
    // "/docs" covers "/docs/a" but not "/docsa". The index stays in range, because a path that
    // starts with cookiePath and differs in size is longer.
    return path.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
           path[cookiePath.size()] == QLatin1Char('/');
}
}  // namespace

CookieJar CookieJar::parse(QByteArrayView text)
{
    CookieJar jar;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.sliced(start, end - start).toByteArray();
        // On a last line without a line feed, end is the text's size, so start passes it and the
        // loop ends.
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || (line.startsWith('#') && !line.startsWith(httpOnlyMark)))
            continue;
        std::optional<Cookie> cookie;
        // A line too long or past the count leaves cookie empty and is counted below like a
        // malformed one.
        if (line.size() <= maxLineBytes && int(jar.cookies_.size()) < maxCookies)
            cookie = cookieOf(line);
        if (cookie)
            jar.cookies_.push_back(std::move(*cookie));
        else
            ++jar.passedOver_;
    }
    return jar;
}

std::optional<CookieJar> CookieJar::read(const QString& file, QString* why)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("无法读取 cookie 文件 cannot read the cookie file ") + file + QStringLiteral(": ") +
                   input.errorString();
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so a file of exactly 8 MiB passes and a larger
    // one shows itself without being read whole.
    const QByteArray bytes = input.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        if (why)
            *why = QStringLiteral("cookie 文件超过 8 MiB the cookie file is over 8 MiB: ") + file;
        return std::nullopt;
    }
    return parse(bytes);
}

QByteArray CookieJar::headerFor(const QUrl& url, qint64 now) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    QString host = QString::fromLatin1(QUrl::toAce(url.host())).toLower();
    if (host.isEmpty())
        host = url.host().toLower();  // an address: toAce leaves it out
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const bool hostIsAddress = !QHostAddress(host).isNull();
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const bool overHttps = scheme == QLatin1String("https");

    // These point into cookies_, which does not change during this const call.
    std::vector<const Cookie*> sent;
    for (const Cookie& c : cookies_) {
        // An expiry of 0 never runs out here; one equal to now already has.
        if ((c.secure && !overHttps) || (c.expires != 0 && c.expires <= now) ||
            !domainMatches(c, host, hostIsAddress) || !pathMatches(c.path, path))
            continue;
        sent.push_back(&c);
    }
    // The sort must be stable, or cookies with paths of equal length could lose the file's order.
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
    QByteArray header;
    for (const Cookie* c : sent) {
        if (!header.isEmpty())
            header += "; ";
        // A cookie without a name goes out as its bare value, with no "=" before it.
        header += c->name.isEmpty() ? c->value : c->name + '=' + c->value;
    }
    return header;
}

}  // namespace quorvex::net
