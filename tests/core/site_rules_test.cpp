/*
 * Checks the rules that change how single hosts are asked: how a site's name is brought into one
 * form, which rule a host gets, how rules are stored, and what a probe then sends. Names are
 * normalised first, because both the lookup and the validity check work on that form. The last
 * test runs the entire path, from rules and global settings through probeRequest() to the text of
 * the HTTP request.
 */
#include "QtPrint.h"
#include "TestHome.h"
#include "core/net/SiteRules.h"
#include "core/probe/Prober.h"
#include "core/settings/Settings.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;
using net::SiteRule;
using net::SiteRules;

TEST(SiteRulesTest, ASiteIsAHostOrADomainAsRulesKeepIt)
{
    // Spaces around the name, capitals and a final dot go away, a name in other scripts becomes
    // its xn-- form, and an IPv6 address loses its brackets. A star may stand only as the first
    // label of a domain, so it is refused alone, in the middle or before an IP address. A port,
    // path or user name makes the text an address and not a site.
    const struct {
        const char* given;
        const char* kept;  // "" when refused
    } cases[] = {
        {"dl.example.com", "dl.example.com"},
        {" DL.Example.COM. ", "dl.example.com"},
        {"*.example.com", "*.example.com"},
        {"*.中文.cn", "*.xn--fiq228c.cn"},
        {"127.0.0.1", "127.0.0.1"},
        {"[::1]", "::1"},
        {"*.127.0.0.1", ""},
        {"example.com:8080", ""},
        {"example.com/path", ""},
        {"user@example.com", ""},
        {"*", ""},
        {"a.*.example.com", ""},
        {"exa mple.com", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::siteOf(QString::fromUtf8(c.given)).value_or(QString()), QString::fromUtf8(c.kept)) << c.given;
}

TEST(SiteRulesTest, TheMostSpecificRuleWins)
{
    SiteRules rules;
    // The broadest rule goes in first, so a lookup that took the first match would fail for
    // dl.example.com.
    for (const char* site : {"*.example.com", "*.dl.example.com", "files.dl.example.com", "127.0.0.1"}) {
        SiteRule rule;
        rule.site = QString::fromLatin1(site);
        ASSERT_TRUE(rules.put(rule)) << site;
    }
    // A star covers the domain itself and whatever lies below it, but just at a dot:
    // badexample.com is outside. A rule without a star holds for that one host, so
    // x.files.dl.example.com passes by files.dl.example.com and gets the rule for
    // *.dl.example.com.
    const struct {
        const char* host;
        const char* rule;  // "" for none
    } cases[] = {
        {"example.com", "*.example.com"},
        {"www.example.com", "*.example.com"},
        {"dl.example.com", "*.dl.example.com"},
        {"a.b.dl.example.com", "*.dl.example.com"},
        {"FILES.dl.example.com.", "files.dl.example.com"},
        {"x.files.dl.example.com", "*.dl.example.com"},
        {"badexample.com", ""},
        {"example.com.evil.test", ""},
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.2", ""},
    };
    for (const auto& c : cases) {
        // Null when no rule covers the host, which the table shows as an empty text.
        const SiteRule* found = rules.ruleFor(QString::fromLatin1(c.host));
        EXPECT_EQ(found ? found->site : QString(), QString::fromLatin1(c.rule)) << c.host;
    }
    // Removal brings the name into the kept form as well, so the capitals do not matter. The host
    // then falls to the next wider rule.
    EXPECT_TRUE(rules.remove(QStringLiteral("*.DL.example.com")));
    EXPECT_EQ(rules.ruleFor(QStringLiteral("dl.example.com"))->site, QStringLiteral("*.example.com"));
    EXPECT_FALSE(rules.remove(QStringLiteral("other.example")));
}

TEST(SiteRulesTest, RulesAreKeptInTheSettingsAndABadOneIsLeftOut)
{
    // Every field is set, so that one lost on the way through the settings shows in the
    // comparison. The plain rule does the same for fields left at their defaults.
    SiteRule full;
    full.site = QStringLiteral("*.example.com");
    full.route = SiteRule::Route::System;
    full.userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux) 浏览器");
    full.referrer = SiteRule::Referrer::Fixed;
    full.fixedReferrer = QStringLiteral("https://pages.example.com/list.htm");
    full.cookieFile = QStringLiteral("/home/u/cookies.txt");
    full.connections = 2;
    full.segments = 8;
    full.speedLimit = 512;
    SiteRule plain;
    plain.site = QStringLiteral("dl.example.org");
    plain.referrer = SiteRule::Referrer::None;
    SiteRules rules;
    ASSERT_TRUE(rules.put(full) && rules.put(plain));
    // Rules put into the object live in memory until this call; read() then builds a new object
    // from the stored text, in the same order.
    rules.write();
    const SiteRules read = SiteRules::read();
    ASSERT_EQ(read.rules().size(), 2u);
    EXPECT_EQ(read.rules()[0], full);
    EXPECT_EQ(read.rules()[1], plain);

    // The values stand in the order site, route, user agent, referrer, fixed referrer, cookie
    // file, connections, segments, speed limit. Each rule has one thing wrong, so a refusal can be
    // put down to it. A line break in the user agent would let the text add a header of its own to
    // the request.
    const struct {
        const char* what;
        SiteRule rule;
    } refused[] = {
        {"a site that is none", {QStringLiteral("a b"), {}, {}, {}, {}, {}, 0, 0, 0}},
        {"a site not as kept", {QStringLiteral("Example.com"), {}, {}, {}, {}, {}, 0, 0, 0}},
        {"a user agent with CR LF", {QStringLiteral("h"), {}, QStringLiteral("a\r\nX: 1"), {}, {}, {}, 0, 0, 0}},
        {"a fixed referrer that is no address",
         {QStringLiteral("h"), {}, {}, SiteRule::Referrer::Fixed, QStringLiteral("javascript:x"), {}, 0, 0, 0}},
        {"a referrer text without Fixed",
         {QStringLiteral("h"), {}, {}, SiteRule::Referrer::None, QStringLiteral("http://h/"), {}, 0, 0, 0}},
        {"too many connections", {QStringLiteral("h"), {}, {}, {}, {}, {}, 17, 0, 0}},
        {"a negative limit", {QStringLiteral("h"), {}, {}, {}, {}, {}, 0, 0, -1}},
    };
    // Both ways must agree: the check names a problem, and put() does not take the rule.
    for (const auto& r : refused) {
        EXPECT_TRUE(net::ruleProblem(r.rule)) << r.what;
        EXPECT_FALSE(SiteRules().put(r.rule)) << r.what;
    }
    // Written straight into the settings, past the check in put(), as a file edited by hand would
    // be. The bad entries are dropped one by one and the good one stays.
    settings::write(keys::siteRules,
                    QStringLiteral(R"([{"site":"ok.example"},{"site":"bad site"},{"site":"x.example","route":"moon"},)"
                                   R"({"site":"y.example","userAgent":"a\r\nb"},"not an object"])"));
    ASSERT_EQ(SiteRules::read().rules().size(), 1u);
    EXPECT_EQ(SiteRules::read().rules()[0].site, QStringLiteral("ok.example"));
    // Text that is no JSON at all gives an empty set of rules, not an error.
    settings::write(keys::siteRules, QStringLiteral("{broken"));
    EXPECT_TRUE(SiteRules::read().rules().empty());
}

// What each hop of a probe asks under its host's rule.
TEST(SiteRulesTest, EachAddressIsProbedAsItsHostsRuleSays)
{
    const QString cookies = test::homeDir() + QStringLiteral("/cookies.txt");
    QFile file(cookies);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The tab-separated cookie file format: domain, whether subdomains are included, path, secure
    // only, expiry, name, value. An expiry of 0 marks a session cookie, and the leading dot lets
    // dl.cookie.example match.
    file.write(".cookie.example\tTRUE\t/\tFALSE\t0\tlogin\tyes\n.global.example\tTRUE\t/\tFALSE\t0\tg\t1\n");
    // Closed before the cookies are read, as the text may still be in the buffer until then.
    file.close();

    ProbeSettings settings;
    settings.userAgent = QStringLiteral("Global/1");
    settings.cookieFile = cookies;
    // The proxy is described but switched off. Hosts without a rule go direct, while a rule with
    // the Proxy route can still use this server.
    settings.proxy.mode = net::ProxySetup::Mode::None;
    settings.proxy.server = {net::ProxyServer::Kind::Http, QStringLiteral("proxy.example"), 3128, {}, {}};
    const auto add = [&](const char* site, auto&& set) {
        SiteRule rule;
        rule.site = QString::fromLatin1(site);
        set(rule);
        ASSERT_TRUE(settings.sites.put(rule)) << site;
    };
    add("*.agent.example", [](SiteRule& r) { r.userAgent = QStringLiteral("Mozilla/5.0 Site"); });
    add("none.example", [](SiteRule& r) { r.referrer = SiteRule::Referrer::None; });
    add("fixed.example", [](SiteRule& r) {
        r.referrer = SiteRule::Referrer::Fixed;
        r.fixedReferrer = QStringLiteral("http://pages.example/list.htm");
    });
    add("*.cookie.example", [&](SiteRule& r) {
        r.cookieFile = cookies;
        r.route = SiteRule::Route::Proxy;
    });
    add("system.example", [](SiteRule& r) { r.route = SiteRule::Route::System; });
    add("missing.example", [&](SiteRule& r) { r.cookieFile = cookies + QStringLiteral(".gone"); });
    // Comes after the rules are complete and before the first request is built, since the requests
    // below expect their cookies to be there.
    settings.readCookies();

    const struct {
        const char* url;
        const char* agent;
        const char* referer;
        const char* cookie;
        const char* proxy;  // "" for none, "system" when the desktop decides
    } cases[] = {
        {"http://plain.example/d/a.zip", "Global/1", "http://plain.example/d", "", ""},
        {"http://www.agent.example/a.zip", "Mozilla/5.0 Site", "http://www.agent.example", "", ""},
        {"http://none.example/d/a.zip", "Global/1", "", "", ""},
        {"http://fixed.example/d/a.zip", "Global/1", "http://pages.example/list.htm", "", ""},
        {"http://dl.cookie.example/a.zip", "Global/1", "http://dl.cookie.example", "login=yes", "proxy.example"},
        {"http://www.global.example/a.zip", "Global/1", "http://www.global.example", "g=1", ""},
        {"http://system.example/a.zip", "Global/1", "http://system.example", "", "system"},
        {"http://missing.example/a.zip", "Global/1", "http://missing.example", "", ""},
    };
    for (const auto& c : cases) {
        // Yields nothing when no request can be made of the address, so it is checked before its
        // fields are used.
        const std::optional<ProbeRequest> r = probeRequest(QString::fromLatin1(c.url), settings, 1700000000);
        ASSERT_TRUE(r) << c.url;
        EXPECT_EQ(r->target.userAgent, QString::fromLatin1(c.agent)) << c.url;
        EXPECT_EQ(r->target.referer, QString::fromLatin1(c.referer)) << c.url;
        EXPECT_EQ(r->target.cookie, QByteArray(c.cookie)) << c.url;
        // The system route is looked at first, because no server is known then. Otherwise a
        // missing server means a direct connection.
        const QString proxy = r->route.fromSystem ? QStringLiteral("system")
                                                  : r->route.server ? r->route.server->host : QString();
        EXPECT_EQ(proxy, QString::fromLatin1(c.proxy)) << c.url;
    }
    // A cookie file that cannot be read does not stop the probe: the request is made without a
    // cookie and carries the problem with it as text.
    const auto missing = probeRequest(QStringLiteral("http://missing.example/"), settings, 0);
    EXPECT_TRUE(missing->cookieProblem.contains(QStringLiteral("无法读取 cookie 文件"))) << "told in the log";

    const QByteArray request = Probe::httpRequest(
        probeRequest(QStringLiteral("http://dl.cookie.example/a.zip"), settings, 0)->target);
    // The line breaks on both sides make sure that a complete header line is matched and not a
    // piece of another.
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Global/1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nCookie: login=yes\r\n")) << request.toStdString();
    // An empty referer leaves the header out; it is not sent with an empty value.
    EXPECT_FALSE(Probe::httpRequest(probeRequest(QStringLiteral("http://none.example/"), settings, 0)->target)
                     .contains("Referer"));
}
