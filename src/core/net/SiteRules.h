#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace quorvex::net {

// How requests to one site are made. A rule names a host ("dl.example.com": that host alone) or a
// domain ("*.example.com": example.com and every host below it). Whatever it leaves unset follows
// the options.
struct SiteRule {
    enum class Route { Default, Direct, Proxy, System };  // Proxy: the options' proxy server
    // Page: the page the link was found on, where it is known, else the address's folder (as the
    // probe has always sent it); Fixed: fixedReferrer.
    enum class Referrer { Default, None, Page, Fixed };

    QString site;
    Route route = Route::Default;
    QString userAgent;  // "" for the options' one
    Referrer referrer = Referrer::Default;
    QString fixedReferrer;
    QString cookieFile;   // a Netscape cookies.txt; "" for none of its own
    int connections = 0;  // per site; 0 for the options' count
    int segments = 0;     // per file; 0 for the options' count
    int speedLimit = 0;   // KiB/s for this site's transfers together; 0 for none of its own

    bool operator==(const SiteRule&) const = default;
};

namespace siteBounds {
constexpr int rules = 1000;
constexpr qsizetype userAgent = 1024;
constexpr qsizetype referrer = 8 * 1024;
constexpr qsizetype path = 4096;
}  // namespace siteBounds

// The site as rules keep it: lower case, an international name in its ACE form, no trailing dot,
// an IPv6 address without brackets, "*." before a domain. nullopt for what names no host (a port,
// a path, a blank, "*" alone or inside, a domain "below" an address).
std::optional<QString> siteOf(const QString& text);
// The host of an address as rules look it up.
QString hostKey(const QString& host);

// Why the rule cannot be kept, in Chinese and English; nullopt when it can: a site siteOf takes, a
// user agent without control characters, a fixed referrer that is an http or https address (and
// one only with Fixed), counts within the options' ranges, each text within its bound.
std::optional<QString> ruleProblem(const SiteRule& rule);

SiteRule::Route routeFromText(const QString& text, bool* ok = nullptr);
QString routeText(SiteRule::Route route);

class SiteRules {
public:
    // The rule for the host: its own, else the one of the nearest domain above it; nullptr for none.
    const SiteRule* ruleFor(const QString& host) const;
    // Keeps the rule in place of one for the same site; false when ruleProblem refuses it or the
    // rules are full.
    bool put(const SiteRule& rule);
    // False when no rule names the site.
    bool remove(const QString& site);
    const std::vector<SiteRule>& rules() const { return rules_; }

    // JSON, one object a rule, as the settings keep them. A rule that ruleProblem refuses, and any
    // past the bound, are left out of what is read.
    QString toText() const;
    static SiteRules fromText(const QString& text);
    // The settings' rules.
    static SiteRules read();
    void write() const;

private:
    void index();

    std::vector<SiteRule> rules_;
    QHash<QString, int> bySite_;
};

}  // namespace quorvex::net
