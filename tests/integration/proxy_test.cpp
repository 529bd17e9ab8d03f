#include "CtlProcess.h"
#include "FtpServer.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "ProxyServers.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "core/net/Proxy.h"
#include "core/settings/Settings.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
using Result = test::CtlResult;

Result ctl(const QStringList& args, const QByteArray& input, const QStringList& variables = {})
{
    return test::runWithProxyVariables(QStringLiteral(QUORVEXCTL), args, input, variables);
}

QString saveFolder()
{
    return test::homeDir() + QStringLiteral("/save");
}

// Analyses the link, then runs it with the analysis before the transfer: the size each analysis
// gave and the run's line for the item.
struct Outcome {
    // Second tab-separated field of the first output line: a size such as "2.05", or a message
    // such as "不存在" when the analysis fails. It is empty if nothing was printed, so a silent
    // failure shows up as a mismatch.
    QString analysed;
    QString run;
};
Outcome analyseAndFetch(const QString& url, const QStringList& variables = {})
{
    // One line of link, name and extension, separated by tabs; "A" and "zip" give the A.zip that
    // fetched() reads.
    const QByteArray links = (url + QStringLiteral("\tA\tzip\n")).toUtf8();
    const Result analysed = ctl({"analyse", "--links", "-", "--timeout", "10"}, links, variables);
    // "--analyse" makes this second process analyse again instead of relying on the first, so one
    // call costs two analyses and one transfer. The request counts in the tests depend on that.
    const Result run = ctl({"run", "--links", "-", "--analyse", "--folder", saveFolder()}, links, variables);
    return {analysed.lines.value(0).section(u'\t', 1, 1), run.lines.value(0).section(u'\t', 1, 1)};
}

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning());
        ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    }
    // Latin-1 turns each byte into one character, so comparing with 2048 times 'a' checks length
    // and content together.
    QString fetched() const { return QString::fromLatin1(test::readFile(saveFolder() + QStringLiteral("/A.zip"))); }

    test::NginxServer nginx;
};
}  // namespace

TEST_F(ProxyTest, AnalysisAndDownloadGoThroughTheEnvironmentsHttpProxy)
{
    test::TinyProxy proxy;
    ASSERT_TRUE(proxy.isRunning());
    const Outcome o = analyseAndFetch(nginx.url("/a.zip"), {QStringLiteral("http_proxy=") + proxy.url()});
    // The 2048 bytes appear as 2048 / 1000 = 2.048, rounded to two decimals.
    EXPECT_EQ(o.analysed, QStringLiteral("2.05"));
    EXPECT_EQ(o.run, QStringLiteral("已经下载"));
    EXPECT_EQ(fetched(), QString(2048, u'a'));
    const QString request = QStringLiteral("GET ") + nginx.url("/a.zip");
    EXPECT_EQ(proxy.requests(), QStringList(3, request)) << "the analysis, the run's analysis and its transfer";
}

TEST_F(ProxyTest, NoProxyListsAreHonouredByBothAsCurlReadsThem)
{
    test::TinyProxy proxy;
    ASSERT_TRUE(proxy.isRunning());
    const struct {
        const char* noProxy;
        bool bypassed;
    } cases[] = {{"127.0.0.1", true},
                 {"example.org, 127.0.0.0/8", true},
                 {"*", true},
                 {"127.0.0.2", false},
                 {"localhost", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noProxy);
        QFile::remove(saveFolder() + QStringLiteral("/A.zip"));
        // The proxy and its log live through all the cases, so only the growth since this point
        // belongs to the current one.
        const qsizetype before = proxy.requests().size();
        // curl ignores HTTP_PROXY in capitals but accepts NO_PROXY. The capital one points to a
        // different port, so the three requests expected in the cases without a bypass prove that
        // the lower-case variable was used.
        const Outcome o = analyseAndFetch(nginx.url("/a.zip"), {QStringLiteral("HTTP_PROXY=http://127.0.0.1:1"),
                                                                QStringLiteral("http_proxy=") + proxy.url(),
                                                                QStringLiteral("NO_PROXY=") + c.noProxy});
        EXPECT_EQ(o.analysed, QStringLiteral("2.05"));
        EXPECT_EQ(o.run, QStringLiteral("已经下载"));
        EXPECT_EQ(proxy.requests().size() - before, c.bypassed ? 0 : 3);
    }
}

// Each host of a redirect takes its own route, as curl -L and the analysis's hops take it: the
// analysis, then the run with no analysis of its own, so that its transfer meets the redirect.
TEST_F(ProxyTest, EveryHostOfARedirectTakesItsOwnRoute)
{
    test::TinyProxy proxy;
    ASSERT_TRUE(proxy.isRunning());
    const QString local = QStringLiteral("http://localhost:%1").arg(nginx.port());
    const QString loopback = nginx.url(QString());
    const struct {
        const char* noProxy;
        QString from, to;
        QString proxied;  // the request the proxy takes, from the analysis and from the run
    } cases[] = {
        {"localhost", local, loopback, QStringLiteral("GET ") + loopback + QStringLiteral("/a.zip")},
        {"127.0.0.1", local, loopback,
         QStringLiteral("GET ") + local + QStringLiteral("/to?to=") + loopback + "/a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noProxy);
        QFile::remove(saveFolder() + QStringLiteral("/A.zip"));
        const qsizetype before = proxy.requests().size();
        const QString url = c.from + QStringLiteral("/to?to=") + c.to + QStringLiteral("/a.zip");
        const QByteArray links = (url + QStringLiteral("\tA\tzip\n")).toUtf8();
        const QStringList environment{QStringLiteral("http_proxy=") + proxy.url(),
                                      QStringLiteral("no_proxy=") + QString::fromLatin1(c.noProxy)};
        const Result analysed = ctl({"analyse", "--links", "-", "--timeout", "10"}, links, environment);
        EXPECT_EQ(analysed.lines.value(0).section(u'\t', 1, 2), QStringLiteral("2.05\t") + c.to + "/a.zip");
        const Result run = ctl({"run", "--links", "-", "--folder", saveFolder()}, links, environment);
        EXPECT_EQ(run.lines.value(0).section(u'\t', 1, 1), QStringLiteral("已经下载")) << run.errors.toStdString();
        EXPECT_EQ(fetched(), QString(2048, u'a'));
        EXPECT_EQ(proxy.requests().mid(before), QStringList(2, c.proxied));
    }
}

// The scheme of a redirect's host chooses the proxy too: ftp_proxy for an FTP address that a web
// page sends the run to, while the page itself, with no http_proxy, is fetched straight.
TEST_F(ProxyTest, ARedirectToAnotherSchemeTakesThatSchemesProxy)
{
    test::FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    test::MicroSocks socks;
    ASSERT_TRUE(socks.isRunning());
    const QString ftpHost = QStringLiteral("127.0.0.1:") + QString::number(ftp.port());
    const QString url = nginx.url(QStringLiteral("/to?to=")) + ftp.url(QStringLiteral("/a.zip"));
    const QByteArray links = (url + QStringLiteral("\tA\tzip\n")).toUtf8();
    const QStringList environment{QStringLiteral("ftp_proxy=socks5h://127.0.0.1:%1").arg(socks.port())};
    const Result analysed = ctl({"analyse", "--links", "-", "--timeout", "10"}, links, environment);
    EXPECT_EQ(analysed.lines.value(0).section(u'\t', 1, 2),
              QStringLiteral("2.05\t") + ftp.url(QStringLiteral("/a.zip")));
    EXPECT_EQ(socks.connections(), QStringList{ftpHost});

    const Result run = ctl({"run", "--links", "-", "--folder", saveFolder()}, links, environment);
    EXPECT_EQ(run.lines.value(0).section(u'\t', 1, 1), QStringLiteral("已经下载")) << run.errors.toStdString();
    EXPECT_EQ(fetched(), QString(2048, u'a'));
    EXPECT_EQ(socks.connections().mid(0, 2), QStringList(2, ftpHost)) << "the run's control connection";
    EXPECT_EQ(socks.connections().size(), 3) << "and its data connection";
}

// curl quotes a proxy it cannot read, login and all; the reason shows none of the password.
TEST_F(ProxyTest, AnUnreadableProxyOfTheEnvironmentIsReportedWithoutItsPassword)
{
    const struct {
        const char* proxy;
        const char* shown;
    } cases[] = {
        {"http://user:s3cr3t@host:99999", "user:***@host:99999"},
        {"socks4x://user:s3cr3t@host:1", "user:***@host:1"},
        {"http://user:s3cr3t@:80", "user:***@:80"},
    };
    const QByteArray links = (nginx.url("/a.zip") + QStringLiteral("\tA\tzip\n")).toUtf8();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        const Result run = ctl({"run", "--links", "-", "--folder", saveFolder()}, links,
                               {QStringLiteral("http_proxy=") + QString::fromLatin1(c.proxy)});
        EXPECT_EQ(run.lines.value(0).section(u'\t', 1, 1), QStringLiteral("无法下载"));
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.shown))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("s3cr3t"))) << run.errors.toStdString();
    }
}

TEST_F(ProxyTest, ASocksProxyOfTheSettingsOverridesTheEnvironment)
{
    test::MicroSocks socks;
    ASSERT_TRUE(socks.isRunning());
    settings::write(keys::proxyMode, QStringLiteral("socks5"));
    settings::write(keys::proxyHost, QStringLiteral("127.0.0.1"));
    settings::write(keys::proxyPort, QString::number(socks.port()));
    // The file is served only to the proxy's address; the environment names a proxy that is not there.
    const QStringList environment{QStringLiteral("http_proxy=http://127.0.0.1:") +
                                      QString::number(test::freeLocalPort()),
                                  QStringLiteral("no_proxy=127.0.0.1")};
    const Outcome o = analyseAndFetch(nginx.url("/proxied/a.zip"), environment);
    EXPECT_EQ(o.analysed, QStringLiteral("2.05"));
    EXPECT_EQ(o.run, QStringLiteral("已经下载"));
    EXPECT_EQ(fetched(), QString(2048, u'a'));
    EXPECT_EQ(socks.connections().size(), 3) << socks.connections().join(' ').toStdString();

    // The environment stays the same, so this also shows that "none" means a direct connection and
    // not a return to the variables.
    settings::write(keys::proxyMode, QStringLiteral("none"));
    QFile::remove(saveFolder() + QStringLiteral("/A.zip"));
    const Outcome direct = analyseAndFetch(nginx.url("/proxied/a.zip"), environment);
    EXPECT_EQ(direct.analysed, QStringLiteral("不存在")) << "straight to the server, which refuses";
    EXPECT_EQ(direct.run, QStringLiteral("没有下载"));
}

TEST_F(ProxyTest, TheLoginOfTheSettingsIsUsedAndItsPasswordKeptOutOfTheSettingsFile)
{
    const QString password = QStringLiteral("Pr0xyS3cret");
    test::TinyProxy proxy(QStringLiteral("bob"), password);
    ASSERT_TRUE(proxy.isRunning());
    settings::write(keys::proxyMode, QStringLiteral("http"));
    settings::write(keys::proxyHost, QStringLiteral("127.0.0.1"));
    settings::write(keys::proxyPort, QString::number(proxy.port()));
    settings::write(keys::proxyUser, QStringLiteral("bob"));

    const struct {
        const char* password;
        const char* analysed;
        const char* run;
    } cases[] = {{"wrong", "不存在", "没有下载"}, {"Pr0xyS3cret", "2.05", "已经下载"}};
    // The wrong password comes first, so the file checked after the loop can only come from the
    // accepted login. Each case starts new processes, which can't hold on to the earlier password.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        ASSERT_TRUE(net::storeProxyPassword(QString::fromLatin1(c.password)));
        const Outcome o = analyseAndFetch(nginx.url("/a.zip"));
        EXPECT_EQ(o.analysed, QString::fromUtf8(c.analysed));
        EXPECT_EQ(o.run, QString::fromUtf8(c.run));
    }
    EXPECT_EQ(fetched(), QString(2048, u'a'));

    const QByteArray stored = test::readFile(test::configDir() + QStringLiteral("/Quorvex/Quorvex.conf"));
    EXPECT_TRUE(stored.contains("127.0.0.1")) << "the settings are where this test looks";
    EXPECT_FALSE(stored.contains(password.toLatin1()));
}

// The probe's FTP dialogue and curl's control and data connections all go through the proxy's tunnel.
TEST_F(ProxyTest, FtpGoesThroughEitherProxy)
{
    test::FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    test::TinyProxy http;
    test::MicroSocks socks;
    ASSERT_TRUE(http.isRunning() && socks.isRunning());
    const QString ftpHost = QStringLiteral("127.0.0.1:") + QString::number(ftp.port());

    for (const bool viaSocks : {false, true}) {
        SCOPED_TRACE(viaSocks ? "socks5" : "http");
        QFile::remove(saveFolder() + QStringLiteral("/A.zip"));
        const QString proxy = viaSocks ? QStringLiteral("socks5h://127.0.0.1:%1").arg(socks.port()) : http.url();
        const Outcome o = analyseAndFetch(ftp.url("/a.zip"), {QStringLiteral("ftp_proxy=") + proxy});
        EXPECT_EQ(o.analysed, QStringLiteral("2.05"));
        EXPECT_EQ(o.run, QStringLiteral("已经下载"));
        EXPECT_EQ(fetched(), QString(2048, u'a'));
        // Two analyses, then the transfer's control and data connections.
        const QStringList reached = viaSocks ? socks.connections() : http.requests();
        // Each proxy serves one pass of the loop, so its whole log belongs to this case and no
        // earlier count has to be subtracted.
        ASSERT_EQ(reached.size(), 4) << reached.join(' ').toStdString();
        const QString control = viaSocks ? ftpHost : QStringLiteral("CONNECT ") + ftpHost;
        // Only the first three entries have a known target, the FTP control port. The fourth is
        // the data connection, which goes to another port, so it is only counted.
        EXPECT_EQ(reached.mid(0, 3), QStringList(3, control));
    }
}
