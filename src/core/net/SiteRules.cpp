/*
 * Keeps the rules set for single sites and finds the one for a host. The rules lie in rules_ in
 * the order they were added, and bySite_ maps a rule's site to its place there, so the two have to
 * change together. Rules enter through put, also when fromText loads them, and ruleProblem admits
 * a site only in the form siteOf gives. hostKey brings a host to that same form, which is why
 * ruleFor can look it up as plain text.
 */
#include "core/net/SiteRules.h"

#include "core/base/Characters.h"
#include "core/probe/UrlRoutines.h"
#include "core/settings/Settings.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace quorvex::net {

namespace {
// Counted in QString's 16-bit units. A longer text loads as no rules at all.
constexpr qsizetype maxText = 1024 * 1024;
const QString domainMark = QStringLiteral("*.");

// One table serves both directions, text to route and back, so a new route needs a single line
// here. The table of referrers below works the same way.
const struct {
    SiteRule::Route route;
    const char* text;
} routes[] = {
    {SiteRule::Route::Default, "default"},
    {SiteRule::Route::Direct, "direct"},
    {SiteRule::Route::Proxy, "proxy"},
    {SiteRule::Route::System, "system"},
};
const struct {
    SiteRule::Referrer referrer;
    const char* text;
} referrers[] = {
    {SiteRule::Referrer::Default, "default"},
    {SiteRule::Referrer::None, "none"},
    {SiteRule::Referrer::Page, "page"},
    {SiteRule::Referrer::Fixed, "fixed"},
};

}  // namespace

// Gives one key to the different spellings of a host: "Example.COM." becomes "example.com" and
// "[::1]" becomes "::1".
QString hostKey(const QString& host)
{
    QString key = host.trimmed();
    if (key.startsWith(QLatin1Char('[')) && key.endsWith(QLatin1Char(']')))
        key = key.mid(1, key.size() - 2);
    while (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    if (QHostAddress(key).isNull()) {
        const QByteArray ace = QUrl::toAce(key);
        // toAce gives nothing for a name it cannot convert; the name then stays as typed.
        if (!ace.isEmpty())
            key = QString::fromLatin1(ace);
    } else {
        // The round trip leaves one spelling for an address: "0:0:0:0:0:0:0:1" becomes "::1".
        key = QHostAddress(key).toString();
    }
    return key.toLower();
}

// Gives the form in which a rule's site is stored, or nullopt for what is neither a host nor "*."
// before a name. "*.Example.com" becomes "*.example.com".
std::optional<QString> siteOf(const QString& text)
{
    QString site = text.trimmed();
    const bool domain = site.startsWith(domainMark);
    if (domain)
        site = site.mid(domainMark.size());
    if (site.isEmpty() || site.size() > 253 + 2)
        return std::nullopt;
    const bool bracketed = site.startsWith(QLatin1Char('['));
    const QString bare = bracketed && site.endsWith(QLatin1Char(']')) ? site.mid(1, site.size() - 2) : site;
    const QHostAddress address(bare);
    // No names lie below an address, so "*." before one is refused.
    if (!address.isNull())
        return domain ? std::nullopt : std::optional(address.toString().toLower());
    if (bracketed)
        return std::nullopt;
    // A name: what QUrl takes as the host of an address, and nothing more.
    const QUrl url(QStringLiteral("http://") + site + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() != -1 || url.path() != QLatin1String("/") ||
        !url.userInfo().isEmpty() || site.contains(QLatin1Char('*')) || site.contains(QLatin1Char(' ')))
        return std::nullopt;
    const QString key = hostKey(url.host());
    if (key.isEmpty())
        return std::nullopt;
    return domain ? domainMark + key : key;
}

// An unknown text also returns Default, so ok alone tells it from a real "default"; it may be
// null.
SiteRule::Route routeFromText(const QString& text, bool* ok)
{
    for (const auto& r : routes) {
        if (text == QLatin1String(r.text)) {
            if (ok)
                *ok = true;
            return r.route;
        }
    }
    if (ok)
        *ok = false;
    return SiteRule::Route::Default;
}

QString routeText(SiteRule::Route route)
{
    for (const auto& r : routes) {
        if (r.route == route)
            return QLatin1String(r.text);
    }
    return QStringLiteral("default");
}

std::optional<QString> ruleProblem(const SiteRule& rule)
{
    // A nullopt differs from any text, so this refuses both a bad site and one not yet in siteOf's
    // form: "Example.com" fails where "example.com" passes. Callers have to normalise the site
    // first.
    if (siteOf(rule.site) != rule.site)
        return QStringLiteral("不是主机名或 *.域名 not a host name or *.domain: ") + rule.site;
    if (rule.userAgent.size() > siteBounds::userAgent || hasControlCharacter(rule.userAgent))
        return QStringLiteral("浏览器标识含控制字符或超过 1 KiB the user agent holds a control character or is over 1 KiB");
    // The first test works both ways: Fixed needs an address, and the other choices must not carry
    // one.
    if ((rule.referrer == SiteRule::Referrer::Fixed) != !rule.fixedReferrer.isEmpty() ||
        rule.fixedReferrer.size() > siteBounds::referrer ||
        (!rule.fixedReferrer.isEmpty() && !isWebAddress(rule.fixedReferrer, false)))
        return QStringLiteral("来源不是 http 或 https 网址 the referrer is not an http or https address");
    if (rule.cookieFile.size() > siteBounds::path || hasControlCharacter(rule.cookieFile))
        return QStringLiteral("cookie 文件名无效 not a cookie file name");
    // Zero stands outside the ranges and means the rule sets no value of its own; toText leaves it
    // out.
    if ((rule.connections != 0 && !counts::connectionsPerSite.holds(rule.connections)) ||
        (rule.segments != 0 && !counts::segmentsPerFile.holds(rule.segments)) ||
        (rule.speedLimit != 0 && !counts::speedLimit.holds(rule.speedLimit)))
        return QStringLiteral("连接数、分段数或限速超出范围 connections, segments or speed limit out of range");
    return std::nullopt;
}

// The pointer leads into rules_, so it holds only until the next put or remove. A rule for the
// very host wins over those for a domain.
const SiteRule* SiteRules::ruleFor(const QString& host) const
{
    if (rules_.empty())
        return nullptr;
    const QString key = hostKey(host);
    if (const auto own = bySite_.constFind(key); own != bySite_.constEnd())
        return &rules_[size_t(*own)];
    if (!QHostAddress(key).isNull())
        return nullptr;
    // The nearest domain first: the host's own, then each one above it.
    for (qsizetype at = 0;;) {
        // For "a.b.com" this tries "*.a.b.com", "*.b.com" and "*.com" in turn. A rule for
        // "*.b.com" therefore covers "b.com" itself too.
        const auto found = bySite_.constFind(domainMark + key.mid(at));
        if (found != bySite_.constEnd())
            return &rules_[size_t(*found)];
        at = key.indexOf(QLatin1Char('.'), at);
        if (at < 0)
            return nullptr;
        ++at;
    }
}

// A rule for a site already held takes the old one's place, which keeps the order and works even
// when the list is full.
bool SiteRules::put(const SiteRule& rule)
{
    if (ruleProblem(rule))
        return false;
    if (const auto held = bySite_.constFind(rule.site); held != bySite_.constEnd()) {
        rules_[size_t(*held)] = rule;
        return true;
    }
    if (int(rules_.size()) >= siteBounds::rules)
        return false;
    rules_.push_back(rule);
    bySite_.insert(rule.site, int(rules_.size()) - 1);
    return true;
}

// Takes the site in any spelling siteOf understands, unlike put.
bool SiteRules::remove(const QString& site)
{
    const std::optional<QString> key = siteOf(site);
    if (!key || !bySite_.contains(*key))
        return false;
    rules_.erase(rules_.begin() + *bySite_.constFind(*key));
    // The erase moves the later rules down by one, so their places in bySite_ are stale until the
    // index is rebuilt.
    index();
    return true;
}

void SiteRules::index()
{
    bySite_.clear();
    for (size_t i = 0; i < rules_.size(); ++i)
        bySite_.insert(rules_[i].site, int(i));
}

// Values at their defaults are left out, and fromText fills them in again when it reads the text.
QString SiteRules::toText() const
{
    QJsonArray array;
    for (const SiteRule& r : rules_) {
        QJsonObject o{{QStringLiteral("site"), r.site}};
        if (r.route != SiteRule::Route::Default)
            o.insert(QStringLiteral("route"), routeText(r.route));
        if (!r.userAgent.isEmpty())
            o.insert(QStringLiteral("userAgent"), r.userAgent);
        for (const auto& f : referrers) {
            if (f.referrer == r.referrer && r.referrer != SiteRule::Referrer::Default)
                o.insert(QStringLiteral("referrer"), QLatin1String(f.text));
        }
        if (!r.fixedReferrer.isEmpty())
            o.insert(QStringLiteral("fixedReferrer"), r.fixedReferrer);
        if (!r.cookieFile.isEmpty())
            o.insert(QStringLiteral("cookieFile"), r.cookieFile);
        if (r.connections != 0)
            o.insert(QStringLiteral("connections"), r.connections);
        if (r.segments != 0)
            o.insert(QStringLiteral("segments"), r.segments);
        if (r.speedLimit != 0)
            o.insert(QStringLiteral("speedLimit"), r.speedLimit);
        array.append(o);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

SiteRules SiteRules::fromText(const QString& text)
{
    SiteRules rules;
    if (text.size() > maxText)
        return rules;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not JSON, or whose top level is no array, gives an empty array here and so no
    // rules.
    for (const QJsonValue& value : document.array()) {
        const QJsonObject o = value.toObject();
        SiteRule r;
        r.site = o.value(QLatin1String("site")).toString();
        bool ok = true;
        // A missing route reads as "default" and is accepted; a text that is not in the table
        // clears ok.
        r.route = routeFromText(o.value(QLatin1String("route")).toString(QStringLiteral("default")), &ok);
        const QString referrer = o.value(QLatin1String("referrer")).toString(QStringLiteral("default"));
        bool known = false;
        for (const auto& f : referrers) {
            if (referrer == QLatin1String(f.text)) {
                r.referrer = f.referrer;
                known = true;
            }
        }
        r.userAgent = o.value(QLatin1String("userAgent")).toString();
        r.fixedReferrer = o.value(QLatin1String("fixedReferrer")).toString();
        r.cookieFile = o.value(QLatin1String("cookieFile")).toString();
        // A missing number, or a value that is not a whole number, reads as 0, which is no value
        // of its own.
        r.connections = o.value(QLatin1String("connections")).toInt();
        r.segments = o.value(QLatin1String("segments")).toInt();
        r.speedLimit = o.value(QLatin1String("speedLimit")).toInt();
        // A rule with an unknown route or referrer is dropped whole, so its other settings do not
        // apply with a default in that place. put checks the rest, and of two rules for one site
        // the later stays.
        if (ok && known)
            rules.put(r);
    }
    return rules;
}

SiteRules SiteRules::read()
{
    return fromText(settings::read(keys::siteRules));
}

void SiteRules::write() const
{
    settings::write(keys::siteRules, toText());
}

}  // namespace quorvex::net
