#include "CtlProcess.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "ProxyServers.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "core/net/Proxy.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
using Result = test::CtlResult;

Result ctl(const QStringList& args, const QByteArray& input = {}, const QStringList& variables = {})
{
    return test::runWithProxyVariables(QStringLiteral(QUORVEXCTL), args, input, variables);
}

// The size column the analysis gives each address, in order.
QStringList analysed(const QStringList& urls, const QStringList& options = {}, const QStringList& variables = {})
{
    QByteArray links;
    // A link line is address, name and type, separated by tabs. The name may repeat here, since
    // the analysis is only asked for sizes.
    for (const QString& url : urls)
        links += (url + QStringLiteral("\tA\tzip\n")).toUtf8();
    const Result r = ctl(QStringList{"analyse", "--links", "-", "--timeout", "10"} + options, links, variables);
    // Status 2 means the command as a whole was refused, for instance over a bad option. Other
    // statuses pass, because some tests expect addresses that fail. ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_NE(r.status, 2) << r.errors.toStdString();
    QStringList sizes;
    // section() counts from 0, so this is the second column. Each output line is taken, so a
    // surplus line makes the caller's comparison fail too.
    for (const QString& line : r.lines)
        sizes << line.section(u'\t', 1, 1);
    return sizes;
}

// The run's word for each address (已经下载, 无法下载...), in order, and what it wrote on its error output.
struct Ran {
    QStringList states;
    QString errors;
};
Ran downloaded(const QStringList& urls, const QStringList& options = {}, const QStringList& variables = {})
{
    QByteArray links;
    // The index becomes the file's name: the second address is saved as 1.zip, which lets a test
    // open the file of a given link.
    for (qsizetype i = 0; i < urls.size(); ++i)
        links += (urls[i] + QStringLiteral("\t%1\tzip\n").arg(i)).toUtf8();
    const QString folder = test::homeDir() + QStringLiteral("/save");
    // Names start from 0 in each call, so files left by an earlier call would have the same names
    // and could pass for this call's result.
    QDir(folder).removeRecursively();
    const Result r = ctl(QStringList{"run", "--links", "-", "--folder", folder} + options, links, variables);
    EXPECT_NE(r.status, 2) << r.errors.toStdString();
    Ran run{{}, r.errors};
    for (const QString& line : r.lines.mid(0, urls.size()))  // the counts follow
        run.states << line.section(u'\t', 1, 1);
    return run;
}
// Both words must match the program's output exactly, since the tests compare whole columns.
const QString done = QStringLiteral("已经下载");
const QString failed = QStringLiteral("无法下载");

class SiteRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning());
        // The size matters to the analysis tests: 2048 bytes are shown as 2048 / 1000 = 2.048,
        // rounded to 2.05.
        ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    }
    // The same server under its other name, as a second site.
    QString local(const QString& path) const { return QStringLiteral("http://localhost:%1").arg(nginx.port()) + path; }
    // Writes a cookie file in the Netscape format: host, subdomain flag, path, secure flag, expiry
    // (0 for a session cookie), name, value. The path is the same each time, so a second call in
    // one test would replace the first file. The file is closed on return, before another process
    // reads it.
    QString cookieFile(const QByteArray& lines) const
    {
        const QString file = test::homeDir() + QStringLiteral("/cookies.txt");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(lines) == lines.size());
        return file;
    }

    test::NginxServer nginx;
};
}  // namespace

TEST_F(SiteRulesTest, RulesAreAddedListedAndRemovedAsAProcess)
{
    const QString cookies = cookieFile("h.example\tFALSE\t/\tFALSE\t0\ta\t1\n");
    ASSERT_EQ(ctl({"sites", "add", "*.Example.COM", "--route", "proxy", "--user-agent", "UA 1", "--referrer",
                   "http://pages.example/list.htm", "--cookies", cookies, "--connections", "2", "--segments", "4",
                   "--limit", "100"})
                  .status,
              0);
    ASSERT_EQ(ctl({"sites", "add", "dl.example.com", "--referrer", "none"}).status, 0);
    // A second add for a host replaces the whole rule and merges nothing: the list below shows the
    // referrer back at "default", not "none".
    ASSERT_EQ(ctl({"sites", "add", "dl.example.com", "--route", "direct"}).status, 0) << "in place of the old one";
    // The columns are host, route, user agent, referrer, cookie file, connections, segments and
    // limit. The host is kept in lower case. What was not given shows as empty, "default" or 0.
    EXPECT_EQ(ctl({"sites", "list"}).lines,
              (QStringList{"*.example.com\tproxy\tUA 1\thttp://pages.example/list.htm\t" + cookies + "\t2\t4\t100",
                           "dl.example.com\tdirect\t\tdefault\t\t0\t0\t0"}));

    // Input that cannot be used ends with 2, while a well-formed removal that finds no rule ends
    // with 1.
    const struct {
        QStringList args;
        int status;
        const char* says;
    } refused[] = {
        {{"sites", "add", "a b"}, 2, "不是主机名或 *.域名"},
        {{"sites", "add", "h.example", "--route", "moon"}, 2, "选项用法不对"},
        {{"sites", "add", "h.example", "--referrer", "javascript:alert(1)"}, 2, "来源不是 http 或 https 网址"},
        {{"sites", "add", "h.example", "--user-agent", "a\r\nX-Evil: 1"}, 2, "浏览器标识含控制字符"},
        {{"sites", "add", "h.example", "--cookies", "/no/such/file"}, 2, "无法读取 cookie 文件"},
        {{"sites", "add", "h.example", "--connections", "17"}, 2, "超出范围"},
        {{"sites", "add", "h.example", "--segments"}, 2, "选项用法不对"},
        {{"sites", "remove", "other.example"}, 1, "没有这个网站的规则"},
        {{"sites", "clear"}, 2, "用法"},
    };
    for (const auto& r : refused) {
        const Result result = ctl(r.args);
        EXPECT_EQ(result.status, r.status) << r.args.join(u' ').toStdString();
        EXPECT_TRUE(result.errors.contains(QString::fromUtf8(r.says))) << result.errors.toStdString();
    }
    EXPECT_EQ(ctl({"sites", "list"}).lines.size(), 2) << "nothing refused was kept";
    ASSERT_EQ(ctl({"sites", "remove", "*.example.com"}).status, 0);
    EXPECT_EQ(ctl({"sites", "list"}).lines, QStringList{"dl.example.com\tdirect\t\tdefault\t\t0\t0\t0"});
}

// Two hosts of one server: one through the proxy by its rule, one straight, with a redirect from
// each to the other; every hop of the analysis and of the transfer takes its own host's route.
TEST_F(SiteRulesTest, EachHostOfARedirectTakesTheRouteOfItsRule)
{
    test::TinyProxy proxy;
    ASSERT_TRUE(proxy.isRunning());
    // With the mode at "none", only a rule can send a request through the proxy. Host and port are
    // set all the same, because the route "proxy" of the localhost rule needs them.
    settings::write(keys::proxyMode, QStringLiteral("none"));
    settings::write(keys::proxyHost, QStringLiteral("127.0.0.1"));
    settings::write(keys::proxyPort, QString::number(proxy.port()));
    ASSERT_EQ(ctl({"sites", "add", "localhost", "--route", "proxy"}).status, 0);
    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--route", "direct"}).status, 0);

    const QString toLocal = nginx.url("/to?to=") + local("/a.zip");
    const QString toLoopback = local("/to?to=") + nginx.url("/a.zip");
    // The proxy's environment is there too: the rules, not it, decide.
    EXPECT_EQ(analysed({toLocal, toLoopback}, {}, {QStringLiteral("http_proxy=http://127.0.0.1:1")}),
              (QStringList{"2.05", "2.05"}));
    // Of the four hops the proxy sees the two on localhost: the second hop of the first link and
    // the first hop of the second link.
    EXPECT_EQ(proxy.requests(), (QStringList{"GET " + local("/a.zip"), "GET " + toLoopback}));

    // The run's transfers: each hop is a request of its own, through its own host's route.
    const Ran run = downloaded({toLocal, toLoopback}, {}, {QStringLiteral("http_proxy=http://127.0.0.1:1")});
    EXPECT_EQ(run.states, (QStringList{done, done})) << run.errors.toStdString();
    EXPECT_EQ(test::readFile(test::homeDir() + QStringLiteral("/save/1.zip")), QByteArray(2048, 'a'));
    // The first two entries came from the analysis above.
    EXPECT_EQ(proxy.requests().mid(2), (QStringList{"GET " + local("/a.zip"), "GET " + toLoopback}));
}

// A site that refuses requests without its referrer, user agent or cookie, fetched by the run.
TEST_F(SiteRulesTest, ATransferAsksASiteAsItsRuleSays)
{
    const QString cookies = cookieFile("127.0.0.1\tFALSE\t/needs-cookie/\tFALSE\t0\tlogin\tyes\n");
    const QStringList urls{nginx.url("/needs-referrer/a.zip"), nginx.url("/needs-agent/a.zip"),
                           nginx.url("/needs-cookie/a.zip"), nginx.url("/no-referrer/a.zip")};
    EXPECT_EQ(downloaded(urls).states, (QStringList{failed, failed, failed, done})) << "without rules";

    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--referrer", "http://pages.example/list.htm", "--user-agent",
                   "QuorvexTest/1.0", "--cookies", cookies})
                  .status,
              0);
    // The last address now fails because the rule sends a referrer, which that path refuses.
    EXPECT_EQ(downloaded(urls).states, (QStringList{done, done, done, failed}));
    // Behind a redirect from the other host, whose rule gives none of them.
    ASSERT_EQ(ctl({"sites", "add", "localhost", "--referrer", "none"}).status, 0);
    EXPECT_EQ(downloaded({local("/to?to=") + urls[0], local("/to?to=") + urls[2]}).states, (QStringList{done, done}));

    // The options' user agent, and cookies for every site from --load-cookies.
    ASSERT_EQ(ctl({"sites", "remove", "127.0.0.1"}).status, 0);
    settings::write(keys::userAgent, QStringLiteral("QuorvexTest/1.0"));
    EXPECT_EQ(downloaded(urls, {"--load-cookies", cookies}).states, (QStringList{failed, done, done, done}));
    ASSERT_EQ(ctl({"sites", "remove", "localhost"}).status, 0);
    EXPECT_EQ(downloaded(urls).states, (QStringList{failed, done, failed, done})) << "no rule: the agent alone";
    const Result missing = ctl({"run", "--links", "-", "--load-cookies", "/no/such/file"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("无法读取 cookie 文件"))) << missing.errors.toStdString();

    // A rule's cookie file gone since: the item says why it failed.
    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--cookies", cookies}).status, 0);
    // The file has to exist when the rule is added, since an unreadable one is refused there.
    // Removing it afterwards shows that the rule is read again at the transfer, and that only the
    // item fails, not the command with status 2.
    ASSERT_TRUE(QFile::remove(cookies));
    const Ran gone = downloaded({urls[2]});
    EXPECT_EQ(gone.states, QStringList{failed});
    EXPECT_TRUE(gone.errors.contains(QStringLiteral("无法读取 cookie 文件"))) << gone.errors.toStdString();
}

TEST_F(SiteRulesTest, ATransferSendsNoCookieToAnotherHostAfterARedirect)
{
    const QString cookies = cookieFile("127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tyes\n");
    EXPECT_EQ(downloaded({nginx.url("/to?to=") + local("/no-cookie/a.zip"), nginx.url("/no-cookie/a.zip"),
                          local("/to?to=") + nginx.url("/needs-cookie/a.zip")},
                         {"--load-cookies", cookies})
                  .states,
              (QStringList{done, failed, done}));
}

TEST_F(SiteRulesTest, ASiteThatChecksTheReferrerAgentOrCookieIsAskedAsItsRuleSays)
{
    const QString cookies = cookieFile("127.0.0.1\tFALSE\t/needs-cookie/\tFALSE\t0\tlogin\tyes\n");
    const QStringList urls{nginx.url("/needs-referrer/a.zip"), nginx.url("/needs-agent/a.zip"),
                           nginx.url("/needs-cookie/a.zip"), nginx.url("/no-referrer/a.zip")};
    // A refused request shows this word in the size column in place of a number.
    EXPECT_EQ(analysed(urls), (QStringList{"不存在", "不存在", "不存在", "不存在"})) << "without rules";

    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--referrer", "http://pages.example/list.htm", "--user-agent",
                   "QuorvexTest/1.0", "--cookies", cookies})
                  .status,
              0);
    EXPECT_EQ(analysed(urls), (QStringList{"2.05", "2.05", "2.05", "不存在"}));
    // This replaces the earlier rule, so its user agent and cookies go along with the referrer,
    // and the first three addresses fail again.
    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--referrer", "none"}).status, 0);
    EXPECT_EQ(analysed(urls), (QStringList{"不存在", "不存在", "不存在", "2.05"}));

    // The global user agent, and cookies for every site from --load-cookies.
    settings::write(keys::userAgent, QStringLiteral("QuorvexTest/1.0"));
    // The rule with referrer "none" still stands, so the first address keeps failing. The agent
    // and cookies the rule leaves out are filled in from the settings and the option.
    EXPECT_EQ(analysed(urls, {"--load-cookies", cookies}), (QStringList{"不存在", "2.05", "2.05", "2.05"}));
    const Result missing = ctl({"analyse", "--links", "-", "--load-cookies", "/no/such/file"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("无法读取 cookie 文件"))) << missing.errors.toStdString();
}

TEST_F(SiteRulesTest, NoCookieGoesToAnotherHostAfterARedirect)
{
    const QString cookies = cookieFile("127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tyes\n");
    // The second link proves that the cookie is in use: without it, the first result would say
    // nothing.
    EXPECT_EQ(analysed({nginx.url("/to?to=") + local("/no-cookie/a.zip"), nginx.url("/no-cookie/a.zip")},
                       {"--load-cookies", cookies}),
              (QStringList{"2.05", "不存在"}));
}

// The system's proxy as Qt's factory reads it (libproxy): the environment, and a PAC file served
// by nginx that sends one host through the proxy and the other straight.
TEST_F(SiteRulesTest, TheSystemProxyComesFromTheEnvironmentOrAPacFile)
{
    test::TinyProxy proxy;
    ASSERT_TRUE(proxy.isRunning());
    settings::write(keys::proxyMode, QStringLiteral("system"));
    EXPECT_EQ(analysed({local("/a.zip")}, {}, {QStringLiteral("http_proxy=") + proxy.url()}), QStringList{"2.05"});
    EXPECT_EQ(proxy.requests(), QStringList{"GET " + local("/a.zip")});

    ASSERT_TRUE(nginx.addFile(QStringLiteral("proxy.pac"),
                              QStringLiteral("function FindProxyForURL(url, host) {\n"
                                             "  return host == \"localhost\" ? \"PROXY 127.0.0.1:%1\" : \"DIRECT\";\n"
                                             "}\n")
                                  .arg(proxy.port())
                                  .toUtf8()));
    // The "pac+" prefix makes libproxy read the address as that of a PAC script, not of a proxy.
    const QString pac = QStringLiteral("http_proxy=pac+") + nginx.url("/proxy.pac");
    EXPECT_EQ(analysed({nginx.url("/to?to=") + local("/a.zip"), nginx.url("/a.zip")}, {}, {pac}),
              (QStringList{"2.05", "2.05"}));
    // The first entry is left from the run with the plain variable. The PAC run adds just one, for
    // the redirect's second hop.
    EXPECT_EQ(proxy.requests(), (QStringList{"GET " + local("/a.zip"), "GET " + local("/a.zip")}));
    // The run's transfers: the redirect's second hop alone goes through the proxy.
    EXPECT_EQ(downloaded({nginx.url("/to?to=") + local("/a.zip"), nginx.url("/a.zip")}, {}, {pac}).states,
              (QStringList{done, done}));
    EXPECT_EQ(proxy.requests().mid(2), QStringList{"GET " + local("/a.zip")});

    // Only the site whose rule asks for the system's proxy takes it.
    settings::write(keys::proxyMode, QStringLiteral("none"));
    ASSERT_EQ(ctl({"sites", "add", "*.localhost", "--route", "system"}).status, 0);
    EXPECT_EQ(analysed({local("/a.zip"), nginx.url("/a.zip")}, {}, {QStringLiteral("http_proxy=") + proxy.url()}),
              (QStringList{"2.05", "2.05"}));
    // One request each from the plain variable, the PAC analysis, the PAC transfers and this
    // analysis make four. It also shows that the rule for *.localhost covers localhost itself.
    EXPECT_EQ(proxy.requests().size(), 4);
    EXPECT_EQ(downloaded({local("/a.zip"), nginx.url("/a.zip")}, {}, {QStringLiteral("http_proxy=") + proxy.url()}).states,
              (QStringList{done, done}));
    EXPECT_EQ(proxy.requests().mid(4), QStringList{"GET " + local("/a.zip")});
}
