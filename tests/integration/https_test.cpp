#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RecordingUi.h"
#include "TestHome.h"
#include "WaitedFetch.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/fetch/KeptBytes.h"
#include "core/download/OpenFile.h"
#include "core/fetch/Transfer.h"
#include "core/probe/Prober.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;
using Certificate = NginxServer::Certificate;
using HttpVersion = NginxServer::Protocol;

namespace {

const QString success = QStringLiteral("下载成功！");
const QString untrusted = QStringLiteral("服务器证书不受信任（签发机构未知）");

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

const char* protocolName(HttpVersion protocol)
{
    return protocol == HttpVersion::Http2 ? "HTTP/2.0" : "HTTP/1.1";
}

// Transfers and probes against nginx over TLS, trusting the test's own authority as a user trusts
// the one of an intranet.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
        request.trust = trust;
        fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { ::close(fd); }

    // One fetch into the file, continuing what kept says it holds.
    bool fetch(const QString& url, const std::shared_ptr<KeptBytes>& kept = std::make_shared<KeptBytes>())
    {
        FetchRequest continuing = request;
        continuing.kept = kept;
        return fetching.run(transfer, requestFor(url, fd, continuing));
    }
    QByteArray fetched() const { return readOpenFile(fd).value_or(QByteArray()); }
    // The requests nginx answered over TLS on the port of url, with their protocol, once there are count.
    QStringList tlsRequests(const QString& url, qsizetype count = 0) const
    {
        return nginx.awaitLines(NginxServer::Log::Tls, QString::number(QUrl(url).port()) + u' ', count);
    }

    NginxServer nginx{NginxServer::Tls::On};
    const net::Trust trust = net::Trust::withFile(NginxServer::caFile());
    RecordingUi ui;
    Transfer transfer;
    FetchRequest request;  // what every fetch of the test goes by
    WaitedFetch fetching{ui};
    const QString target = homeDir() + QStringLiteral("/Down_1.dat");
    int fd = -1;
};

// One probe as the analysis runs it.
const Probe& probed(Prober& prober, const QString& url, const net::Trust& trust)
{
    ProbeSettings settings;
    settings.timeout = 20s;
    settings.proxy.mode = net::ProxySetup::Mode::None;
    settings.trust = trust;
    prober.获取重定向网址2(url, settings);
    return prober.probe();
}

}  // namespace

// A small file in one request and a large one over several connections, over each protocol; the
// segments of a file take HTTP/1.1, a connection each, so that a cap per connection is not the file's.
TEST_F(HttpsTest, FilesOverHttp1AndHttp2)
{
    const QByteArray small = patternBytes(5000);
    const QByteArray large = patternBytes(9 * 1024 * 1024 + 7);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("small.bin"), small));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("large.bin"), large));
    request.perSite = 4;
    request.segments = 4;
    for (const HttpVersion protocol : {HttpVersion::Http1, HttpVersion::Http2}) {
        SCOPED_TRACE(protocolName(protocol));
        const QString smallUrl = nginx.httpsUrl(QStringLiteral("/small.bin"), Certificate::Good, protocol);
        ASSERT_TRUE(replaceOpenFile(fd, {}));
        EXPECT_TRUE(fetch(smallUrl));
        EXPECT_EQ(fetched(), small);
        EXPECT_EQ(ui.status.last(), success);

        const QString largeUrl = nginx.httpsUrl(QStringLiteral("/large.bin"), Certificate::Good, protocol);
        ASSERT_TRUE(replaceOpenFile(fd, {}));
        EXPECT_TRUE(fetch(largeUrl));
        EXPECT_EQ(sha256(fetched()), sha256(large));

        // The small file, the large one's first request and at least three ranges.
        const QStringList requests = tlsRequests(smallUrl, 5);
        ASSERT_GE(requests.size(), 5) << requests.join(u'\n').toStdString();
        for (const QString& line : requests.filter(QStringLiteral(" /small.bin ")))
            EXPECT_TRUE(line.contains(QLatin1String(protocolName(protocol)))) << line.toStdString();
        EXPECT_GE(requests.filter(QStringLiteral("HTTP/1.1 206 /large.bin")).size(), 3)
            << "the segments asked for ranges, each on a connection of its own";
    }
}

// A file half in, under the validator of the first answer, is continued with the rest only.
TEST_F(HttpsTest, AKeptFileIsContinuedWithTheRestOnly)
{
    const QByteArray body = patternBytes(3 * 1024 * 1024 + 5);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    const QString url = nginx.httpsUrl(QStringLiteral("/big.bin"), Certificate::Good, HttpVersion::Http2);
    const auto first = std::make_shared<KeptBytes>();
    ASSERT_TRUE(fetch(url, first));
    Continuation half = first->snapshot();
    ASSERT_FALSE(half.validator().isEmpty());
    const qint64 kept = body.size() / 2;
    half.written = {{0, kept}};
    ASSERT_EQ(::ftruncate(fd, kept), 0);

    EXPECT_TRUE(fetch(url, std::make_shared<KeptBytes>(half)));

    EXPECT_EQ(sha256(fetched()), sha256(body));
    const QStringList log = nginx.awaitLines(NginxServer::Log::Access, QStringLiteral("/big.bin"), 2);
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("206 %1 \"bytes=%2-").arg(body.size() - kept).arg(kept)))
        << log[1].toStdString();
}

namespace {
// Hears fetches that run at once, and ends a wait when the last one ends.
struct Together : FetchListener {
    void fetchEnded(const FetchResult& result) override
    {
        results.push_back(result);
        if (wait && qsizetype(results.size()) == expected)
            wait->finish();
    }
    qsizetype expected = 0;
    Wait* wait = nullptr;
    std::vector<FetchResult> results;
};

// The TLS session and the connection number of a line of the TLS log.
std::pair<QString, QString> sessionAndConnection(const QString& line)
{
    const QStringList words = line.split(u' ');
    return {words.value(words.size() - 2), words.value(words.size() - 1)};
}
}  // namespace

// A new connection to a server of the run resumes the TLS session the first one made; over HTTP/2
// small files that start together share one connection.
TEST_F(HttpsTest, TlsSessionsAndHttp2ConnectionsAreShared)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "secure"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("404.htm"), QByteArray(200 * 1024, 'x')));
    const QString url = nginx.httpsUrl(QStringLiteral("/a.bin"));
    ASSERT_TRUE(fetch(url));
    EXPECT_FALSE(fetch(nginx.httpsUrl(QStringLiteral("/status/own404/b.bin"))));  // its long page closes the connection
    ASSERT_TRUE(fetch(url));
    const QStringList lines = nginx.awaitLines(NginxServer::Log::Tls, QStringLiteral(" /a.bin "), 2);
    ASSERT_EQ(lines.size(), 2);
    const auto [firstSession, firstConnection] = sessionAndConnection(lines[0]);
    const auto [secondSession, secondConnection] = sessionAndConnection(lines[1]);
    EXPECT_NE(firstConnection, secondConnection);
    EXPECT_EQ(secondSession, QStringLiteral("r")) << lines[1].toStdString();

    constexpr int files = 8;
    std::vector<int> descriptors;
    Together together;
    together.expected = files;
    for (int i = 0; i < files; ++i) {
        descriptors.push_back(::open(QFile::encodeName(target + QString::number(i)).constData(),
                                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_GE(descriptors.back(), 0);
        transfer.start(requestFor(nginx.httpsUrl(QStringLiteral("/a.bin?%1").arg(i), Certificate::Good,
                                                 HttpVersion::Http2),
                                  descriptors.back(), request),
                       together);
    }
    Wait wait(&transfer);
    together.wait = &wait;
    EXPECT_EQ(wait.timeout(20s).exec(), WaitEnd::Finished);
    for (const FetchResult& r : together.results)
        EXPECT_TRUE(r.whole()) << r.message.toStdString();
    for (const int d : descriptors)
        ::close(d);
    QSet<QString> connections;
    for (const QString& line : nginx.awaitLines(NginxServer::Log::Tls, QStringLiteral("HTTP/2.0 200 /a.bin"), files))
        connections.insert(sessionAndConnection(line).second);
    EXPECT_EQ(connections.size(), 1) << "one connection for the small files of one site";
}

// A web address that leads to HTTPS is fetched there, with the same trust.
TEST_F(HttpsTest, ARedirectFromHttpToHttps)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "secure"));

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/https/a.bin"))));

    EXPECT_EQ(fetched(), "secure");
    EXPECT_EQ(tlsRequests(nginx.httpsUrl(QStringLiteral("/a.bin")), 1).size(), 1);
}

// Every refused certificate fails the fetch with its cause in Chinese, then libcurl's words; the
// probe names the same cause. Nothing of the body is kept.
TEST_F(HttpsTest, RefusedCertificatesNameTheirCauseInTransferAndProbe)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "secure"));
    const QString missing = homeDir() + QStringLiteral("/gone.pem");
    const net::Trust none;
    const net::Trust broken = net::Trust::withFile(missing);
    const QString unreadable = broken.fileError().value_or(QString());
    ASSERT_TRUE(unreadable.startsWith(QStringLiteral("证书文件无法读取：") + missing)) << unreadable.toStdString();
    const struct {
        const char* what;
        QString url;
        const net::Trust& trust;
        QString reason;
        QString curl;  // the error line after the reason
        bool probed;   // the probe meets the same certificate (it follows no redirect)
    } cases[] = {
        {"untrusted", nginx.httpsUrl("/a.bin"), none, untrusted,
         "60:SSL certificate problem: unable to get local issuer certificate/libcurl", true},
        {"untrusted over HTTP/2", nginx.httpsUrl("/a.bin", Certificate::Good, HttpVersion::Http2), none, untrusted,
         "60:SSL certificate problem: unable to get local issuer certificate/libcurl", true},
        {"after a redirect", nginx.url("/https/a.bin"), none, untrusted,
         "60:SSL certificate problem: unable to get local issuer certificate/libcurl", false},
        {"expired", nginx.httpsUrl("/a.bin", Certificate::Expired), trust, QStringLiteral("服务器证书已过期"),
         "60:SSL certificate problem: certificate has expired/libcurl", true},
        {"wrong name", nginx.httpsUrl("/a.bin", Certificate::WrongName), trust,
         QStringLiteral("服务器证书与网址的主机名不符"),
         "60:SSL: no alternative certificate subject name matches target host name '127.0.0.1'/libcurl", true},
        {"a plain server", QStringLiteral("https://127.0.0.1:%1/a.bin").arg(nginx.port()), trust,
         QStringLiteral("无法建立安全连接（TLS）"), "35:", true},
        {"a file of certificates gone", nginx.httpsUrl("/a.bin"), broken, unreadable,
         "77:error importing CA certificate blob/libcurl", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        request.trust = c.trust;
        ui = RecordingUi();
        ASSERT_TRUE(replaceOpenFile(fd, {}));

        EXPECT_FALSE(fetch(c.url));

        ASSERT_EQ(ui.error.size(), 1);
        EXPECT_TRUE(ui.error.first().startsWith(c.reason + QStringLiteral("：") + c.curl))
            << ui.error.first().toStdString();
        EXPECT_EQ(ui.status.last(), c.reason);
        EXPECT_EQ(fetched(), QByteArray());

        if (!c.probed)
            continue;
        QString log;
        Activity analysing{.stopAnalysis = false};
        Prober prober(log, analysing);
        const Probe& answer = probed(prober, c.url, c.trust);
        EXPECT_FALSE(answer.linkExists);
        EXPECT_TRUE(answer.failure.startsWith(c.reason)) << answer.failure.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("出错信息：") + answer.failure)) << log.toStdString();
    }
    EXPECT_TRUE(tlsRequests(nginx.httpsUrl("/a.bin")).isEmpty()) << "nothing is asked of a refused server";
}

// The probe trusts the added authority over either port, beside the system's.
TEST_F(HttpsTest, TheProbeTrustsTheAddedCertificates)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), QByteArray(2048, 'a')));
    for (const HttpVersion protocol : {HttpVersion::Http1, HttpVersion::Http2}) {
        SCOPED_TRACE(protocolName(protocol));
        QString log;
        Activity analysing{.stopAnalysis = false};
        Prober prober(log, analysing);
        const Probe& answer = probed(prober, nginx.httpsUrl("/a.bin", Certificate::Good, protocol), trust);
        EXPECT_TRUE(answer.linkExists) << log.toStdString();
        EXPECT_EQ(answer.probeSize, 2048);
        EXPECT_TRUE(answer.failure.isEmpty());
    }
}
