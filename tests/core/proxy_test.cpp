#include "core/net/Proxy.h"
#include "core/settings/Settings.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvex;
using net::ProxyServer;

namespace {
// Only the given proxy variables are set, as "name=value".
void setProxyEnvironment(const QStringList& variables)
{
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"}) {
        qunsetenv(name);
        qunsetenv(QByteArray(name).toUpper().constData());
    }
    for (const QString& variable : variables)
        qputenv(variable.section(u'=', 0, 0).toLatin1().constData(), variable.section(u'=', 1).toUtf8());
}

// The proxy the environment gives an address, as curl would reach it; "" when none, "unsupported"
// for one the probe cannot speak to.
QString proxyFromEnvironment(const QString& scheme, const QString& host)
{
    const net::ProxyRoute route = net::ProxySetup{}.routeFor(scheme, host);
    if (route.server && route.server->kind == ProxyServer::Kind::Unsupported)
        return QStringLiteral("unsupported");
    return route.server ? QString::fromUtf8(route.server->curlAddress()) : QString();
}
}  // namespace

TEST(ProxyChoiceTest, TheEnvironmentIsReadAsCurlReadsIt)
{
    const struct {
        QStringList variables;
        const char* scheme;
        const char* host;
        const char* proxy;
    } cases[] = {
        {{"http_proxy=p:3128"}, "http", "a.example", "http://p:3128"},
        // A web server sets HTTP_PROXY from a request's "Proxy:" header: curl never reads it.
        {{"HTTP_PROXY=p:3128"}, "http", "a.example", ""},
        {{"HTTPS_PROXY=socks5://p"}, "https", "a.example", "socks5://p:1080"},
        {{"https_proxy=socks5h://p:9", "HTTPS_PROXY=http://q:9"}, "https", "a.example", "socks5h://p:9"},
        {{"FTP_PROXY=http://u:pw@p:21/"}, "ftp", "a.example", "http://p:21"},
        {{"ALL_PROXY=p:8", "http_proxy="}, "http", "a.example", "http://p:8"},
        {{"all_proxy=p:8", "ftp_proxy=q:9"}, "http", "a.example", "http://p:8"},
        {{"all_proxy=[::1]:8"}, "http", "a.example", "http://[::1]:8"},
        {{"all_proxy=p:8", "no_proxy=example"}, "http", "a.example", ""},
        {{"all_proxy=p:8", "NO_PROXY=.a.example"}, "http", "A.Example.", ""},
        {{"all_proxy=p:8", "no_proxy=ample"}, "http", "a.example", "http://p:8"},
        {{"all_proxy=p:8", "no_proxy=x y,10.0.0.0/8"}, "http", "10.1.2.3", ""},
        {{"all_proxy=p:8", "no_proxy=10.0.0.0/8"}, "http", "11.1.2.3", "http://p:8"},
        {{"all_proxy=p:8", "no_proxy=::1"}, "http", "[::1]", ""},
        {{"all_proxy=p:8", "no_proxy=*"}, "ftp", "a.example", ""},
        {{"all_proxy=socks4://p:8"}, "http", "a.example", "unsupported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variables.join(' ').toStdString() + " " + c.host);
        setProxyEnvironment(c.variables);
        EXPECT_EQ(proxyFromEnvironment(QString::fromLatin1(c.scheme), QString::fromLatin1(c.host)),
                  QString::fromLatin1(c.proxy));
    }
    setProxyEnvironment({});
}

TEST(ProxyChoiceTest, ProxyTextsAreTakenApart)
{
    const std::optional<ProxyServer> login = net::parseProxy(QStringLiteral("http://b%40x:p%3Aw@host:81"));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->kind, ProxyServer::Kind::Http);
    EXPECT_EQ(login->user, QStringLiteral("b@x"));
    EXPECT_EQ(login->password, QStringLiteral("p:w"));
    EXPECT_EQ(login->curlAddress(), QByteArray("http://host:81")) << "the login goes to curl apart";

    EXPECT_FALSE(net::parseProxy(QStringLiteral("  ")));
    // The probe cannot speak to these; nothing may go round them.
    for (const char* text : {"socks4://p:1", "https://p:1", "http://p:0", "http://p:x", "http://:8", "http://a b:8",
                             "http://a:b:8", "http://[::1", "http://[::1]x:8", "http://[p]:8", "http://p\x1b[2J:8",
                             "http://p\xe2\x80\xae:8", "http://p\\q:8"})
        EXPECT_EQ(net::parseProxy(QString::fromUtf8(text))->kind, ProxyServer::Kind::Unsupported) << text;
    for (const char* text : {"http://my_proxy.lan:3128", "socks5h://[fe80::1%25eth0]:1080", "http://代理.中国:8"})
        EXPECT_NE(net::parseProxy(QString::fromUtf8(text))->kind, ProxyServer::Kind::Unsupported) << text;
}

TEST(ProxyChoiceTest, TheSettingsProxyOverridesTheEnvironmentAndKeepsItsPasswordOutOfTheSettings)
{
    setProxyEnvironment({"all_proxy=p:8", "no_proxy=a.example"});
    settings::write(keys::proxyMode, QStringLiteral("socks5"));
    settings::write(keys::proxyHost, QStringLiteral(" s.example "));
    settings::write(keys::proxyPort, QStringLiteral("1081"));
    settings::write(keys::proxyUser, QStringLiteral("bob"));
    ASSERT_TRUE(net::storeProxyPassword(QStringLiteral("pw")));
    net::ProxySetup setup = net::ProxySetup::read();
    const net::ProxyRoute route = setup.routeFor(QStringLiteral("http"), QStringLiteral("a.example"));
    ASSERT_TRUE(route.server);
    EXPECT_EQ(route.server->curlAddress(), QByteArray("socks5h://s.example:1081")) << "the proxy resolves the name";
    EXPECT_EQ(route.server->user, QStringLiteral("bob"));
    EXPECT_EQ(route.server->password, QStringLiteral("pw"));
    EXPECT_FALSE(route.fromEnvironment) << "every address goes through the proxy set by hand";

    settings::write(keys::proxyMode, QStringLiteral("none"));
    const net::ProxyRoute none = net::ProxySetup::read().routeFor(QStringLiteral("http"), QStringLiteral("b.example"));
    EXPECT_FALSE(none.server);
    EXPECT_FALSE(none.fromEnvironment) << "no proxy for any host of a redirect either";
    setProxyEnvironment({});
}

TEST(ProxyChoiceTest, APasswordInAProxyTextIsNeverShown)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"http://user:secret@host:99999", "http://user:***@host:99999"},
        {"socks4x://user:secret@host:1", "socks4x://user:***@host:1"},
        {"user:secret@:80", "user:***@:80"},
        {"http://:secret@host", "http://:***@host"},
        // The password has an "@" or a "/" of its own, or a "://": all of it is hidden.
        {"http://u:se@cret@host", "http://u:***@host"},
        {"http://u:se/cret@host", "http://u:***@host"},
        {"u:a://b@host", "u:***@host"},
        // No password to hide.
        {"http://user@host:8", "http://user@host:8"},
        {"http://host:8", "http://host:8"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::withoutPassword(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;

    setProxyEnvironment({"https_proxy=http://u:pw1@p:99999", "FTP_PROXY=u:pw2@", "all_proxy=p:8"});
    EXPECT_EQ(net::withoutProxyPasswords(QStringLiteral("5:Unsupported proxy syntax in 'http://u:pw1@p:99999' or "
                                                        "'u:pw2@'; 7:Could not connect to p:8")),
              QStringLiteral("5:Unsupported proxy syntax in 'http://u:***@p:99999' or 'u:***@'; "
                             "7:Could not connect to p:8"));
    setProxyEnvironment({});
}
