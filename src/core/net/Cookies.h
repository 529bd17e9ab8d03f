#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace quorvex::net {

// One line of a Netscape cookies.txt, as browsers' export tools and curl write it:
// domain, include-subdomains, path, secure, expiry, name, value, separated by tabs.
struct Cookie {
    QString domain;  // lower case, without a leading dot
    bool includeSubdomains = false;
    QString path;  // starts with "/"
    bool secure = false;
    qint64 expires = 0;  // seconds since 1970; 0 for a cookie of the browser's session
    QByteArray name;
    QByteArray value;
    bool httpOnly = false;  // the line began with "#HttpOnly_"

    bool operator==(const Cookie&) const = default;
};

// The cookies of one file, and the Cookie header they give a request.
class CookieJar {
public:
    // Bounds of what is read: a file of more is refused, a longer line or a cookie past the count
    // is passed over.
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;
    static constexpr qsizetype maxLineBytes = 16 * 1024;
    static constexpr int maxCookies = 50000;

    // Reads the text of a cookies.txt. Comments and blank lines are passed over, and so is a line
    // that is not a cookie: too few fields, a flag other than TRUE or FALSE, an expiry that is not a
    // number, a domain that is not a host name (or one for a whole top-level domain), a path that
    // does not start with "/", a name or value that would change the header it goes into.
    static CookieJar parse(QByteArrayView text);
    // The file's cookies; nullopt with why (Chinese and English) when it cannot be read or is over
    // maxFileBytes.
    static std::optional<CookieJar> read(const QString& file, QString* why);

    // "name=value; …" for the address, "" when no cookie goes to it: only cookies of its host (or,
    // with include-subdomains, of a domain above it), whose path is its path or above it, secure
    // ones only over https, and none that expired before now (seconds since 1970). Longer paths
    // come first, then the file's order.
    QByteArray headerFor(const QUrl& url, qint64 now) const;

    const std::vector<Cookie>& cookies() const { return cookies_; }
    int passedOver() const { return passedOver_; }  // lines that were not cookies

private:
    std::vector<Cookie> cookies_;
    int passedOver_ = 0;
};

}  // namespace quorvex::net
