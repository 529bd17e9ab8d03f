#include "FtpServer.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/probe/Prober.h"
#include "core/settings/Settings.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

using namespace quorvex;
using test::ScriptedServer;
using namespace std::chrono_literals;

namespace {
// One probe as the analysis runs it, with what it leaves behind.
struct Probed {
    bool exists = false;
    QString location;
    // Starts at -1 so that it differs from the 0 a probe reports when the server gives no usable
    // length.
    qint64 size = -1;
    QString log;
    QStringList waiting;  // what the size label showed
};

// Runs one probe to its end and returns what it left. A given timeout replaces the one read from
// the settings; std::nullopt keeps the stored value. onWaiting sees each label text together with
// the Activity, which lets a test stop the probe from inside its own wait.
Probed probe(const QString& url, std::optional<std::chrono::seconds> timeout = 10s,
             const std::function<void(const QString&, Activity&)>& onWaiting = {})
{
    Probed p;
    Activity activity;
    // A set flag is the stop command, so it has to be cleared before the probe starts.
    activity.stopAnalysis = false;
    Prober prober(p.log, activity);
    ProbeSettings settings = ProbeSettings::read();
    if (timeout)
        settings.timeout = *timeout;
    // The text is recorded before onWaiting runs, so the list also holds the text at which a test
    // chose to stop.
    prober.showWaiting = [&](const QString& text) {
        p.waiting << text;
        if (onWaiting)
            onWaiting(text, activity);
    };
    // The results are read straight after this call, so it must not return before the probe has
    // ended.
    prober.获取重定向网址2(url, settings);
    p.exists = prober.probe().linkExists;
    p.location = prober.probe().redirectLocation;
    p.size = prober.probe().probeSize;
    return p;
}

// Spells out the expected request byte for byte, so header order and the missing space after
// "Host:" and "Referer:" count. Nothing is escaped here: callers pass the target and referer
// already percent-encoded.
QByteArray request(const QString& requestTarget, const QString& host, const QString& referer)
{
    return "GET " + requestTarget.toUtf8() + " HTTP/1.0\r\nHost:" + host.toUtf8() +
           "\r\nAccept: */*\r\nReferer:" + referer.toUtf8() +
           "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nPragma: no-cache\r\n"
           "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
}
}  // namespace

TEST(ProbeTest, SplitsTheAddress)
{
    using S = ProbeTarget::Scheme;
    const struct {
        const char* url;
        // When false, splitProbeUrl must return no target, and the remaining fields of the row are
        // not looked at.
        bool probed;
        S scheme;
        const char* host;
        int port;
        const char* path;
        const char* referer;
    } cases[] = {
        {"http://host/dir/file.zip", true, S::Http, "host", 80, "dir/file.zip", "http://host/dir"},
        {"http://host", true, S::Http, "host", 80, "", "http://host"},
        {"http://host:8080/a.htm", true, S::Http, "host", 8080, "a.htm", "http://host:8080"},
        {"http://host:abc/a.htm", true, S::Http, "host", 80, "a.htm", "http://host:abc"},
        {"  HTTP://Host/a.zip?x=1#f  ", true, S::Http, "host", 80, "a.zip?x=1#f", "HTTP://Host"},
        {"http://[::1]:8080/a.zip", true, S::Http, "::1", 8080, "a.zip", "http://[::1]:8080"},
        {"http://[::1]/a.zip", true, S::Http, "::1", 80, "a.zip", "http://[::1]"},
        {"http://user:pw@host:8080/d/x", true, S::Http, "host", 8080, "d/x", "http://host:8080/d"},
        {"http://host:8080?x=1", true, S::Http, "host", 8080, "?x=1", "http://host:8080?x=1"},
        {"http://host#top", true, S::Http, "host", 80, "#top", "http://host#top"},
        {"ftp://host/pub/x.tar.gz", true, S::Ftp, "host", 21, "pub/x.tar.gz", "ftp://host/pub"},
        {"ftp://host:2121/x", true, S::Ftp, "host", 2121, "x", "ftp://host:2121"},
        {"https://host/s/x.iso", true, S::Https, "host", 443, "s/x.iso", "https://host/s"},
        {"https://host:8443/", true, S::Https, "host", 8443, "", "https://host:8443"},
        {"mailto:x", false, S::Http, "", 0, "", ""},
        {"file:///c:/a.txt", false, S::Http, "", 0, "", ""},
        {"gopher://host/x", false, S::Http, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<ProbeTarget> t = splitProbeUrl(QString::fromUtf8(c.url));
        // An ASSERT, because the code below dereferences the target whenever the row expects one.
        ASSERT_EQ(t.has_value(), c.probed) << c.url;
        if (!t)
            continue;
        EXPECT_EQ(t->scheme, c.scheme) << c.url;
        EXPECT_EQ(t->host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(t->port, c.port) << c.url;
        EXPECT_EQ(t->path, QString::fromUtf8(c.path)) << c.url;
        EXPECT_EQ(t->referer, QString::fromUtf8(c.referer)) << c.url;
    }
}

TEST(ProbeTest, TakesTheLoginTheAddressCarriesAndNeverShowsItsPassword)
{
    const struct {
        const char* url;
        std::optional<QString> user;
        const char* password;
        const char* shown;
    } cases[] = {
        {"http://host/a.zip", std::nullopt, "", "http://host/a.zip"},
        {"http://alice:pw@host:8080/a.zip", QStringLiteral("alice"), "pw", "http://alice:***@host:8080/a.zip"},
        {"http://alice@host/a.zip", QStringLiteral("alice"), "", "http://alice@host/a.zip"},
        {"http://:pw@host/", QString(), "pw", "http://:***@host/"},
        {"ftp://us%40er:p%40ss%3Aw%C3%B6rd@host/x", QStringLiteral("us@er"), "p@ss:wörd", "ftp://us%40er:***@host/x"},
        {"ftp://a@b:c:d@host/x", QStringLiteral("a@b"), "c:d", "ftp://a@b:***@host/x"},
        {"http://host/a@b:c", std::nullopt, "", "http://host/a@b:c"},
        {"http://host?u=a:b@c", std::nullopt, "", "http://host?u=a:b@c"},
        {"HTTPS://alice:pw@host", QStringLiteral("alice"), "pw", "HTTPS://alice:***@host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<ProbeTarget> t = splitProbeUrl(QString::fromUtf8(c.url));
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->user, c.user);
        EXPECT_EQ(t->password, QString::fromUtf8(c.password));
        EXPECT_EQ(t->host, QStringLiteral("host"));
        EXPECT_FALSE(t->referer.contains(QLatin1Char('@')) && c.user) << "the referer carries no login";
        EXPECT_EQ(withMaskedPassword(QString::fromUtf8(c.url)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(withMaskedPassword(QStringLiteral("not an address: a:b@c")), QStringLiteral("not an address: a:b@c"));
}

// The probe logs in as the transfer does: links behind a login were found missing.
TEST(ProbeTest, LogsInWithTheAddresssUserAndPassword)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.bin"), QByteArray(3000, 'x')));
    test::FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("x.bin"), QByteArray(2000, 'x')));
    using test::withLogin;
    const QString wrong = QStringLiteral("alice:nope@");
    const struct {
        QString url;
        bool exists;
        qint64 size;
    } cases[] = {
        {withLogin(nginx.url(QStringLiteral("/private/x.bin"))), true, 3000},
        {withLogin(nginx.url(QStringLiteral("/private/x.bin")), wrong), false, 0},
        {nginx.url(QStringLiteral("/private/x.bin")), false, 0},
        {withLogin(ftp.url(QStringLiteral("/x.bin"))), true, 2000},
        {withLogin(ftp.url(QStringLiteral("/x.bin")), wrong), false, 0},
        {ftp.url(QStringLiteral("/x.bin")), true, 2000},  // anonymous
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const Probed p = probe(c.url);
        EXPECT_EQ(p.exists, c.exists) << p.log.toStdString();
        if (c.exists) {
            EXPECT_EQ(p.size, c.size);
        }
        EXPECT_FALSE(p.log.contains(QStringLiteral("p@ss")) || p.log.contains(QStringLiteral("nope")))
            << p.log.toStdString();
    }

    // A login that would end an FTP command early is not sent.
    for (const char* injected : {"alice%0D%0ADELE%20x.bin:pw@", "alice:pw%0ADELE%20x.bin@", "alice:pw%00@"}) {
        const Probed p = probe(withLogin(ftp.url(QStringLiteral("/x.bin")), QString::fromLatin1(injected)));
        EXPECT_FALSE(p.exists) << injected;
        EXPECT_TRUE(p.log.isEmpty()) << injected << ": " << p.log.toStdString();
    }
}

TEST(ProbeTest, RequestLineStaysOneLineAndNamesThePort)
{
    using S = ProbeTarget::Scheme;
    const struct {
        ProbeTarget target;
        QByteArray expected;
    } cases[] = {
        {{S::Http, "host", 80, "", "http://host", {}, {}, {}, {}, {}}, request("/", "host", "http://host")},
        {{S::Https, "host", 443, "a.zip", "https://host", {}, {}, {}, {}, {}}, request("/a.zip", "host", "https://host")},
        {{S::Http, "host", 8080, "a b/中.zip?q=1", "http://host:8080/a b", {}, {}, {}, {}, {}},
         request("/a%20b/%E4%B8%AD.zip?q=1", "host:8080", "http://host:8080/a%20b")},
        {{S::Http, "host", 80, "x\r\nEvil: 1", "http://host", {}, {}, {}, {}, {}},
         request("/x%0D%0AEvil:%201", "host", "http://host")},
        {{S::Http, "::1", 8080, "a.zip", "http://[::1]:8080", {}, {}, {}, {}, {}},
         request("/a.zip", "[::1]:8080", "http://[::1]:8080")},
        {{S::Http, "中文.cn", 80, "", "http://中文.cn", {}, {}, {}, {}, {}},
         request("/", "xn--fiq228c.cn", "http://%E4%B8%AD%E6%96%87.cn")},
        {{S::Http, "host", 80, "a.zip", "http://host", QStringLiteral("alice"), QStringLiteral("p@ss:wörd"), {}, {}, {}},
         request("/a.zip", "host", "http://host")
             .replace("Connection: close\r\n",
                      "Connection: close\r\nAuthorization: Basic YWxpY2U6cEBzczp3w7ZyZA==\r\n")},
        {{S::Http, "host", 80, "", "http://host", QString(), {}, {}, {}, {}},
         request("/", "host", "http://host").replace("close\r\n", "close\r\nAuthorization: Basic Og==\r\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Probe::httpRequest(c.target), c.expected) << c.target.path.toStdString();
}

// The item's own lines go after the probe's, each on one line, and its Referer, User-Agent or
// Cookie takes the place of the probe's own.
TEST(ProbeTest, TheItemsOwnHeadersGoWithTheRequest)
{
    ProbeTarget t = *splitProbeUrl(QStringLiteral("http://host/a.zip"));
    t.userAgent = QStringLiteral("Rule/1.0");
    t.cookie = "from=rule";
    const struct {
        QList<QByteArray> own;
        QList<QByteArray> sent, notSent;
    } cases[] = {
        {{}, {"Referer:http://host\r\n", "User-Agent: Rule/1.0\r\n", "Cookie: from=rule\r\n"}, {}},
        {{"Cookie: login=yes", "X-Helper: 1"},
         {"Cookie: login=yes\r\nX-Helper: 1\r\n\r\n", "User-Agent: Rule/1.0\r\n", "Referer:http://host\r\n"},
         {"from=rule"}},
        {{"referer: http://pages.example/list.htm", "USER-AGENT: Helper/2"},
         {"referer: http://pages.example/list.htm\r\n", "USER-AGENT: Helper/2\r\n", "Cookie: from=rule\r\n"},
         {"Referer:http://host", "Rule/1.0"}},
        {{"Cookie: a=1\r\nHost: evil"}, {"Cookie: a=1Host: evil\r\n"}, {"\r\nHost: evil"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own.join(" | ").toStdString());
        t.headers = c.own;
        const QByteArray request = Probe::httpRequest(t);
        for (const QByteArray& line : c.sent)
            EXPECT_TRUE(request.contains(line)) << line.toStdString() << " in " << request.toStdString();
        for (const QByteArray& line : c.notSent)
            EXPECT_FALSE(request.contains(line)) << line.toStdString() << " in " << request.toStdString();
        EXPECT_TRUE(request.endsWith("\r\n\r\n"));
        EXPECT_EQ(request.count("\r\n\r\n"), 1) << "one header block";
    }
}

TEST(ProbeTest, HttpRepliesAreJudgedByTheirHeaderBlock)
{
    // 70 KiB of padding pushes the Content-Length behind it past the 64 KiB limit. The status line
    // came earlier, so that row still expects an existing link, but with size 0.
    const QByteArray pad = "X-Pad: " + QByteArray(70 * 1024, 'p') + "\r\n";
    // A link counts as existing on a 2xx status or when a Location header is present, so the 403
    // with "Location: /login" exists and the plain 404 does not. The size is taken whatever the
    // status, which is why the 404 reports 9, and it is 0 when the length is missing or not a
    // number. Header names match whole and without regard to case: "location" counts,
    // "Content-Location" does not. Text after the blank line must not be read as a header.
    const struct {
        const char* what;
        // The pieces in which the reply is written. Two rows use two pieces, one of them cutting
        // the blank line itself in half, so the probe has to search the joined data and not each
        // read on its own.
        QList<QByteArray> parts;
        // Rows that end in Stall get no closing connection to mark the end, so the probe must
        // reach its verdict from the header block alone.
        ScriptedServer::Then then;
        bool exists;
        const char* location;
        qint64 size;
    } cases[] = {
        {"200 with a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\nbody"},
         ScriptedServer::Then::Close,
         true,
         "",
         1234},
        {"200 without a length", {"HTTP/1.0 200 OK\r\n\r\n"}, ScriptedServer::Then::Close, true, "", 0},
        {"302 Found",
         {"HTTP/1.1 302 Found\r\nLocation: /new/x.htm\r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "/new/x.htm",
         0},
        {"301 with an absolute Location",
         {"HTTP/1.1 301 Moved Permanently\r\nLocation:  http://host/x \r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "http://host/x",
         0},
        {"404",
         {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"},
         ScriptedServer::Then::Close,
         false,
         "",
         9},
        {"500", {"HTTP/1.1 500 Internal Server Error\r\n\r\n"}, ScriptedServer::Then::Close, false, "", 0},
        {"403 then Location",
         {"HTTP/1.1 403 Forbidden\r\nLocation: /login\r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "/login",
         0},
        {"headers in two writes",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 77\r\n\r\n"},
         ScriptedServer::Then::Stall,
         true,
         "",
         77},
        {"blank line split between writes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r", "\nbody"},
         ScriptedServer::Then::Stall,
         true,
         "",
         4},
        {"body line holding Location:",
         {"HTTP/1.1 404 Not Found\r\nContent-Length: 21\r\n\r\nLocation: /elsewhere\r\n"},
         ScriptedServer::Then::Close,
         false,
         "",
         21},
        {"Content-Location",
         {"HTTP/1.1 200 OK\r\nContent-Location: /y\r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "",
         0},
        {"over 2 GiB",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n"},
         ScriptedServer::Then::Stall,
         true,
         "",
         5368709120},
        {"the largest size",
         {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n"},
         ScriptedServer::Then::Stall,
         true,
         "",
         9223372036854775807},
        {"length not a number",
         {"HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "",
         0},
        {"status by code, any reason", {"HTTP/1.1 200 Fine\r\n\r\n"}, ScriptedServer::Then::Close, true, "", 0},
        {"status by code, no reason", {"HTTP/1.1 204\r\n\r\n"}, ScriptedServer::Then::Close, true, "", 0},
        {"names without case",
         {"HTTP/1.1 302 Found\r\nlocation: /z\r\ncontent-length: 5\r\n\r\n"},
         ScriptedServer::Then::Close,
         true,
         "/z",
         5},
        {"line ends of LF alone",
         {"HTTP/1.0 200 OK\nContent-Length: 3\n\nabc"},
         ScriptedServer::Then::Stall,
         true,
         "",
         3},
        {"closed before the blank line",
         {"HTTP/1.0 200 OK\r\nContent-Length: 8"},
         ScriptedServer::Then::Close,
         true,
         "",
         8},
        {"header block over 64 KiB",
         {"HTTP/1.0 200 OK\r\n" + pad + "Content-Length: 5\r\n\r\n"},
         ScriptedServer::Then::Stall,
         true,
         "",
         0},
        {"not HTTP at all", {"SSH-2.0-OpenSSH\r\n\r\n"}, ScriptedServer::Then::Close, false, "", 0},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.parts, c.then, 20ms);
        ASSERT_TRUE(server.isRunning());
        // A stalled reply that is never judged would run into the 30 s limit.
        const Probed p = probe(server.url(QStringLiteral("/f.zip")), 30s);
        EXPECT_EQ(p.exists, c.exists) << c.what;
        EXPECT_EQ(p.location, QString::fromUtf8(c.location)) << c.what;
        EXPECT_EQ(p.size, c.size) << c.what;
        // The log holds the header block unchanged, without the body.
        const QByteArray reply = c.parts.join();
        // Finds the end of the header block as the probe should: the first CR LF blank line, else
        // the first bare LF one, else the whole reply for the row that closes early. The + 4 and +
        // 2 keep the blank line itself, so "...Content-Length: 3\n\nabc" loses just "abc".
        const qsizetype blank = reply.indexOf("\r\n\r\n");
        const qsizetype bareBlank = reply.indexOf("\n\n");
        const QByteArray head = blank >= 0 ? reply.left(blank + 4) : bareBlank >= 0 ? reply.left(bareBlank + 2) : reply;
        // Leaves out the padded row, whose header block is over the limit and so cannot be
        // expected in the log in full.
        if (head.size() < 1024) {
            EXPECT_EQ(p.log, QString::fromUtf8(head)) << c.what;
        }
        // One request also means that a redirect is reported, not followed: "/new/x.htm" would
        // have led back to this same server.
        EXPECT_EQ(server.requests(), 1) << c.what;
    }
}

TEST(ProbeTest, SendsTheRequestToTheServer)
{
    ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n"});
    // The address is handed over with a raw space and a raw non-ASCII character; the expected
    // request below has both escaped, in the request line as well as in the Referer.
    const QString url = server.url(QStringLiteral("/a b/中.zip"));
    const Probed p = probe(url);
    EXPECT_TRUE(p.exists);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    EXPECT_EQ(server.received(),
              request(QStringLiteral("/a%20b/%E4%B8%AD.zip"), host, QStringLiteral("http://") + host + "/a%20b"));
}

TEST(ProbeTest, AddressesWithAnIpv6HostCredentialsOrOnlyAQuery)
{
    // A server on the IPv6 loopback that answers any request.
    QTcpServer ipv6;
    // Port 0 lets the system pick a free port, which is read back below. The test needs a working
    // IPv6 loopback and ends here without one.
    ASSERT_TRUE(ipv6.listen(QHostAddress::LocalHostIPv6, 0));
    QByteArray askedOverIpv6;
    QObject::connect(&ipv6, &QTcpServer::newConnection, &ipv6, [&] {
        QTcpSocket* s = ipv6.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
            // A request can arrive in several reads, so they are collected and the answer waits
            // for the blank line. The connection is left open afterwards, so the probe has to
            // finish on the header block.
            askedOverIpv6 += s->readAll();
            if (askedOverIpv6.contains("\r\n\r\n"))
                s->write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n");
        });
    });
    const QString port6 = QString::number(ipv6.serverPort());
    const Probed overIpv6 = probe("http://[::1]:" + port6 + "/a.zip");
    EXPECT_TRUE(overIpv6.exists);
    EXPECT_EQ(overIpv6.size, 5);
    EXPECT_EQ(askedOverIpv6, request("/a.zip", "[::1]:" + port6, "http://[::1]:" + port6));

    // "%1" stands for the port, known only once the row's server is listening. The first row
    // expects the credentials to be gone from the Referer; the second expects a "/" put in front
    // of a query that follows the host directly.
    const struct {
        QString url;
        QByteArray requestLine;
        QString referer;
    } cases[] = {
        {"http://user:pw@127.0.0.1:%1/x", "GET /x HTTP/1.0", "http://127.0.0.1:%1"},
        {"http://127.0.0.1:%1?x=1", "GET /?x=1 HTTP/1.0", "http://127.0.0.1:%1?x=1"},
    };
    for (const auto& c : cases) {
        ScriptedServer server({"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n"});
        const QString url = c.url.arg(server.port());
        const Probed p = probe(url);
        EXPECT_TRUE(p.exists) << url.toStdString();
        EXPECT_EQ(p.size, 3) << url.toStdString();
        EXPECT_TRUE(server.received().startsWith(c.requestLine + "\r\n")) << server.received().toStdString();
        EXPECT_TRUE(server.received().contains("\r\nReferer:" + c.referer.arg(server.port()).toUtf8() + "\r\n"))
            << server.received().toStdString();
    }
}

TEST(ProbeTest, SilentServerEndsAtTheTimeOutFromTheSettings)
{
    // Must be written before probe() is called, because the helper reads the settings on each run.
    // The std::nullopt below keeps the helper from replacing this value.
    settings::write(keys::analysisTimeout, QStringLiteral("1"));
    ScriptedServer server({}, ScriptedServer::Then::Stall);
    const Probed p = probe(server.url(QStringLiteral("/x.zip")), std::nullopt);
    EXPECT_FALSE(p.exists);
    EXPECT_TRUE(p.log.isEmpty());
    // An ASSERT, since the next lines index the list. The texts expected are an empty one, then
    // "0.0", then at least one more from the wait itself.
    ASSERT_GE(p.waiting.size(), 3) << "the label counts while the probe waits";
    EXPECT_EQ(p.waiting[0], QString());
    EXPECT_EQ(p.waiting[1], QStringLiteral("正在分析：0.0"));
    double last = 0;
    for (const QString& shown : p.waiting.mid(1)) {
        ASSERT_TRUE(shown.startsWith(QStringLiteral("正在分析："))) << shown.toStdString();
        // The prefix is five characters long, the full-width colon included, so mid(5) leaves the
        // bare number. The values may repeat but must not go back.
        const double seconds = shown.mid(5).toDouble();
        EXPECT_GE(seconds, last);
        // From the dot to the end is two characters, as in ".3", which holds just when there is a
        // single decimal.
        EXPECT_EQ(shown.mid(shown.indexOf(u'.')).size(), 2) << "one decimal: " << shown.toStdString();
        last = seconds;
    }
}

TEST(ProbeTest, StopEndsTheWaitAndRefusedConnectionEndsAtOnce)
{
    ScriptedServer server({}, ScriptedServer::Then::Stall);
    // Stops at the first count after "0.0", when the probe is already waiting on the silent
    // server. The 120 s limit is far longer than the test should take, so the stop flag has to be
    // what ends the wait. The single connection checked below shows that the probe had really got
    // through.
    const Probed stopped = probe(server.url(QStringLiteral("/x.zip")), 120s, [](const QString& shown, Activity& a) {
        if (shown.startsWith(QStringLiteral("正在分析：")) && shown != QStringLiteral("正在分析：0.0"))
            a.stopAnalysis = true;  // the stop command while the probe waits
    });
    EXPECT_FALSE(stopped.exists);
    EXPECT_EQ(server.connections(), 1);

    // A port with no listener refuses the connection at once, so the long limit should not be used
    // up.
    const Probed refused = probe(QStringLiteral("http://127.0.0.1:%1/x.zip").arg(test::freeLocalPort()), 120s);
    EXPECT_FALSE(refused.exists);
    EXPECT_TRUE(refused.log.isEmpty());

    // 70000 is above 65535, the highest port there is. Just the two opening texts appear, with no
    // counting after them.
    const Probed badPort = probe(QStringLiteral("http://127.0.0.1:70000/x.zip"), 120s);
    EXPECT_FALSE(badPort.exists);
    EXPECT_EQ(badPort.waiting.size(), 2) << "nothing to wait for";
}

TEST(ProbeTest, FtpAsksTheSizeOnAnyPort)
{
    test::FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("pub/x.bin"), QByteArray(3000, 'x')));
    // Makes sure the default port cannot pass by chance: the probe must use the port in the
    // address.
    ASSERT_NE(ftp.port(), 21);

    const Probed found = probe(ftp.url(QStringLiteral("/pub/x.bin")));
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.size, 3000);
    // The log holds the server's side of the dialogue, from the greeting through the login to the
    // size. Ending with the 213 line shows that nothing more was received once the size was known.
    EXPECT_TRUE(found.log.startsWith(QStringLiteral("220 "))) << found.log.toStdString();
    EXPECT_TRUE(found.log.contains(QStringLiteral("\r\n230 "))) << found.log.toStdString();
    EXPECT_TRUE(found.log.endsWith(QStringLiteral("213 3000\r\n"))) << found.log.toStdString();

    const Probed missing = probe(ftp.url(QStringLiteral("/pub/none.bin")));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.log.contains(QStringLiteral("550 "))) << missing.log.toStdString();
    EXPECT_TRUE(missing.log.contains(QStringLiteral("227 "))) << "the dialogue goes on to PASV";

    // The server is asked for the file the address names, its escapes decoded as UTF-8.
    ASSERT_TRUE(ftp.addFile(QStringLiteral("pub/my file.txt"), QByteArray(12, 'm')));
    ASSERT_TRUE(ftp.addFile(QStringLiteral("pub/中文.txt"), QByteArray(34, 'z')));
    // The last two paths name the same file, once escaped and once as typed, and both must find
    // its 34 bytes.
    for (const char* path : {"/pub/my%20file.txt", "/pub/%E4%B8%AD%E6%96%87.txt", "/pub/中文.txt"}) {
        const Probed decoded = probe(ftp.url(QString::fromUtf8(path)));
        EXPECT_TRUE(decoded.exists) << path << ": " << decoded.log.toStdString();
        EXPECT_EQ(decoded.size, QString::fromUtf8(path).contains(QStringLiteral("my")) ? 12 : 34) << path;
    }

    // A path that would end its command early, as typed or once decoded, is not asked.
    for (const char* path : {"/pub/x.bin\r\nDELE /pub/x.bin", "/pub/x.bin%0D%0ADELE%20/pub/x.bin", "/pub/x.bin%0ADELE",
                             "/pub/x.bin%00.txt"}) {
        const Probed injected = probe(ftp.url(QString::fromUtf8(path)));
        EXPECT_FALSE(injected.exists) << path;
        // An empty log means that not even the greeting was recorded, so the path is turned down
        // before any dialogue.
        EXPECT_TRUE(injected.log.isEmpty()) << path << ": " << injected.log.toStdString();
    }
}

TEST(ProbeTest, FtpRepliesByteExact)
{
    // A server that answers each command with one reply, some of them over several lines.
    const struct {
        const char* what;
        // The first entry is the greeting, sent on connecting; each later one answers one command
        // line. A row whose USER is answered by 230 has no password step and is one reply shorter.
        // A reply over several lines opens with "230-" and ends at the line starting "230 ", so
        // the lines between must not be taken for replies. Likewise "No such file" in a greeting
        // says nothing about the file. 4294967296 is 2 to the power of 32, one more than 32 bits
        // can hold.
        QList<QByteArray> replies;
        bool exists;
        qint64 size;
    } cases[] = {
        {"size",
         {"220 hi\r\n", "331 pw\r\n", "230-Welcome\r\n  to the site\r\n230 ok\r\n", "200 I\r\n", "213 1048576\r\n"},
         true,
         1048576},
        {"no such file",
         {"220 hi\r\n", "331 pw\r\n", "230 ok\r\n", "200 I\r\n", "550 /x.zip: No such file or directory\r\n"},
         false,
         0},
        {"login without password", {"220 hi\r\n", "230 ok\r\n", "200 I\r\n", "213 9\r\n"}, true, 9},
        {"size over 2 GiB",
         {"220 hi\r\n", "331 pw\r\n", "230 ok\r\n", "200 I\r\n", "213 4294967296\r\n"},
         true,
         4294967296},
        {"greeting that mentions no such file",
         {"220-Note: No such file jokes here\r\n220 hi\r\n", "331 pw\r\n", "230 ok\r\n", "200 I\r\n", "213 7\r\n"},
         true,
         7},
        {"no such file over several lines",
         {"220 hi\r\n", "331 pw\r\n", "230 ok\r\n", "200 I\r\n", "550-/x.zip:\r\n No such file\r\n550 end\r\n"},
         false,
         0},
        {"size refused",
         {"220 hi\r\n", "331 pw\r\n", "230 ok\r\n", "200 I\r\n", "500 no\r\n", "200 A\r\n",
          "227 Entering Passive Mode (127,0,0,1,4,1)\r\n"},
         false,
         0},
    };
    for (const auto& c : cases) {
        // The scripted server answers a request head; the FTP client speaks first after the greeting,
        // so a small server of its own answers line by line.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QList<QByteArray> commands;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            // The counter is shared because the reading handler runs long after this one has
            // returned; its copy of the pointer keeps the counter alive.
            auto next = std::make_shared<qsizetype>(0);
            s->write(c.replies[(*next)++]);
            QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, next] {
                // One signal may bring several lines or half a line. The loop takes the whole ones
                // and leaves the rest buffered for the next signal.
                while (s->canReadLine()) {
                    commands << s->readLine().trimmed();
                    // Once the replies are used up, further commands are still recorded but get no
                    // answer.
                    if (*next < c.replies.size())
                        s->write(c.replies[(*next)++]);
                }
            });
        });
        const Probed p = probe(QStringLiteral("ftp://127.0.0.1:%1/x.zip").arg(server.serverPort()), 30s);
        EXPECT_EQ(p.exists, c.exists) << c.what;
        EXPECT_EQ(p.size, c.size) << c.what;
        // The joined replies must match exactly, so the probe has to read through the row's last
        // reply and keep the line ends and continuation lines unchanged.
        EXPECT_EQ(p.log, QString::fromLatin1(c.replies.join())) << c.what;
        ASSERT_GE(commands.size(), 1) << c.what;
        EXPECT_EQ(commands[0], "USER anonymous") << c.what;
        if (c.replies[1].startsWith("331")) {
            // value(1) gives an empty array when no second command came, so the row fails here
            // without reading past the list.
            EXPECT_EQ(commands.value(1), "PASS guest@quorvex.invalid") << c.what;
        }
        EXPECT_TRUE(commands.contains("SIZE /x.zip")) << c.what;
    }
}

TEST(ProbeTest, FtpRepliesAreBounded)
{
    // A server that never ends its greeting: one endless line, or an endless run of continuation
    // lines. It sends at most 16 MiB, in 64 KiB pieces as the client takes them.
    const struct {
        const char* what;
        QByteArray start;
        // The line is 23 bytes long, so 2730 of them make 62,790 bytes, just under 64 KiB.
        QByteArray piece;
    } cases[] = {
        {"endless line", "220 ", QByteArray(64 * 1024, 'x')},
        {"endless multi-line reply", "220-hi\r\n", QByteArray(" more of the greeting\r\n").repeated(2730)},
    };
    for (const auto& c : cases) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        qint64 sent = 0;
        bool closedByClient = false;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            // The short opening write sets off the first bytesWritten, and each piece then
            // triggers the next. Waiting for an empty buffer ties the sending to the client's
            // pace, so sent shows roughly how much was taken and not how much was queued.
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [&, s] {
                if (s->bytesToWrite() == 0 && sent < 16 * 1024 * 1024)
                    sent += s->write(c.piece);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [&] { closedByClient = true; });
            sent += s->write(c.start);
        });
        const Probed p = probe(QStringLiteral("ftp://127.0.0.1:%1/x.zip").arg(server.serverPort()), 5s);
        EXPECT_FALSE(p.exists) << c.what;
        EXPECT_LE(p.log.size(), 64 * 1024) << c.what;
        EXPECT_LT(sent, 16 * 1024 * 1024) << c.what << ": the probe stops reading early";
        // The client's close reaches this side through the event loop, possibly after probe() has
        // returned, so the loop runs on for up to 5 s until the flag is set.
        Wait(nullptr).stopWhen([&] { return closedByClient; }).timeout(5s).exec();
        EXPECT_TRUE(closedByClient) << c.what;
    }
}

TEST(ProbeTest, HttpsChecksTheCertificate)
{
    // A certificate for 127.0.0.1 that no one has signed.
    const QString dir = test::homeDir();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QSslCertificate certificate(test::readFile(dir + "/cert.pem"));
    QSslConfiguration tls;
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(QSslKey(test::readFile(dir + "/key.pem"), QSsl::Rsa));
    ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n"}, ScriptedServer::Then::Close, 0ms, tls);
    ASSERT_TRUE(server.isRunning());
    const QString url = server.url(QStringLiteral("/s.iso"));
    // Confirms that passing the TLS configuration made this an https server; over plain http the
    // checks below would prove nothing about certificates.
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://")));

    // This has to run before the certificate joins the default configuration, as it would be
    // accepted afterwards.
    const Probed untrusted = probe(url);
    EXPECT_FALSE(untrusted.exists);
    EXPECT_EQ(server.requests(), 0) << "nothing is asked of a server whose certificate fails";

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(certificate);
    // The default configuration belongs to the whole process, so the added certificate stays in
    // force for later tests in the same run. The second probe uses the same server and address,
    // which leaves trust as the one difference.
    QSslConfiguration::setDefaultConfiguration(trusting);
    const Probed trusted = probe(url);
    EXPECT_TRUE(trusted.exists);
    EXPECT_EQ(trusted.size, 4096);
    EXPECT_TRUE(server.received().startsWith("GET /s.iso HTTP/1.0\r\nHost:127.0.0.1:"));
}
