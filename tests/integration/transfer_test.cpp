#include "FtpServer.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RangeServer.h"
#include "RecordingUi.h"
#include "ScriptedFtpServer.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "WaitedFetch.h"
#include "core/base/Wait.h"
#include "core/download/OpenFile.h"
#include "core/fetch/SpeedShare.h"
#include "core/fetch/Transfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <curl/curl.h>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

const QString success = QStringLiteral("下载成功！");
const QString received = QStringLiteral("数据接收完毕!");

// The blank line that ends a header is added here, so the argument carries its fields with \r\n
// between them and none after the last.
QByteArray head(const char* statusAndFields)
{
    return QByteArray(statusAndFields) + "\r\n\r\n";
}

// A file of the test's home, held open as the run holds its temporary file.
struct TargetFile {
    // The default flags hold no O_CREAT, so the file is written empty first. This also lets a test
    // ask for O_RDONLY and still find a file to open.
    explicit TargetFile(const QString& path, int flags = O_RDWR) : path(path)
    {
        EXPECT_TRUE(writeFile(path, {}));
        file = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    }
    ~TargetFile() { ::close(file); }
    const QString path;
    int file = -1;
};

class TransferTest : public ::testing::Test {
protected:
    // Fetches into the test's file, or another, as request says; true when the whole resource came.
    bool fetch(const QString& url, int into = -1) { return fetching.run(transfer, requestFor(url, into < 0 ? file : into, request)); }

    RecordingUi ui;
    Transfer transfer;
    FetchRequest request;  // what every fetch of the test goes by
    WaitedFetch fetching{ui};
    const TargetFile opened{homeDir() + QStringLiteral("/Down_1.dat")};
    const QString& target = opened.path;
    const int file = opened.file;
};

// Also shows that the port written in the address is used.
TEST_F(TransferTest, BodyWithLengthReportsSizeAndProgress)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
    const QByteArray body = patternBytes(5000);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), body));

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/a.bin"))));

    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(descriptorsHere(target), 1) << "the test's own only";
    EXPECT_EQ(ui.size.first(), QStringLiteral("0/5.00 KB"));
    EXPECT_EQ(ui.size.last(), QStringLiteral("5.00/5.00 KB"));
    EXPECT_THAT(ui.maximum, ElementsAre(5001));
    EXPECT_EQ(ui.value.first(), 0);
    EXPECT_EQ(ui.value.last(), 5001);
    EXPECT_THAT(ui.status, ElementsAre(success));
    EXPECT_THAT(ui.caption, ElementsAre(success));
    EXPECT_TRUE(ui.error.isEmpty());
    // The steps in order; "sent" and "waiting" are passed over when the answer is there at once.
    const QStringList steps = {QStringLiteral(" 查询主机的 IP ..."), QStringLiteral(" 已经查到主机的 IP!"),
                               QStringLiteral(" 连接中 ..."),        QStringLiteral(" 连接成功!"),
                               QStringLiteral(" 请求传送数据 ..."),  QStringLiteral(" 请求传送数据成功!"),
                               QStringLiteral(" 正在等候回应 ..."),  QStringLiteral(" 数据接收中 ..."),
                               QStringLiteral(" 接收完毕!"),         received};
    QStringList shown = ui.connection;
    if (!shown.contains(steps[5]) && shown.contains(steps[7])) {
        shown.insert(shown.indexOf(steps[7]), steps[6]);
        shown.insert(shown.indexOf(steps[6]), steps[5]);
    }
    EXPECT_EQ(shown, steps);
}

TEST_F(TransferTest, BodyWithoutLengthIsStreamedFromOneRequest)
{
    ScriptedServer server({head("HTTP/1.0 200 OK\r\nContent-Type: text/html"), patternBytes(1000), patternBytes(500)},
                          ScriptedServer::Then::Close, 10ms);

    EXPECT_TRUE(fetch(server.url(QStringLiteral("/page"))));

    EXPECT_EQ(readFile(target), patternBytes(1000) + patternBytes(500));
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(ui.size.last(), QStringLiteral("1.50 KB"));
    EXPECT_TRUE(ui.maximum.isEmpty());
    EXPECT_THAT(ui.status, ElementsAre(success));
    EXPECT_EQ(ui.connection.last(), received);
}

TEST_F(TransferTest, EmptyBodyWithoutLengthFails)
{
    ScriptedServer server({head("HTTP/1.0 200 OK")});

    EXPECT_FALSE(fetch(server.url()));

    EXPECT_EQ(ui.size.last(), QStringLiteral("0.00 KB"));
    EXPECT_EQ(ui.connection.last(), received);
    EXPECT_TRUE(ui.status.isEmpty());
    EXPECT_TRUE(ui.error.isEmpty());
}

TEST_F(TransferTest, ErrorStatusKeepsNoErrorPage)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());

    EXPECT_FALSE(fetch(nginx.url(QStringLiteral("/missing.zip"))));

    EXPECT_EQ(readFile(target), QByteArray());
    EXPECT_THAT(ui.status, ElementsAre(QStringLiteral("22The requested URL returned error: 404")));
    EXPECT_THAT(ui.error, ElementsAre(QStringLiteral("22:The requested URL returned error: 404/libcurl")));
    EXPECT_EQ(ui.connection.last(), QStringLiteral(" 发生错误!22 The requested URL returned error: 404"));
    EXPECT_TRUE(ui.caption.isEmpty());
}

// A server that stops before the end, or falls silent, never yields a success.
TEST_F(TransferTest, TruncatedOrSilentResponsesFail)
{
    struct Case {
        const char* name;
        QList<QByteArray> parts;
        ScriptedServer::Then then;
        const char* status;
        const char* size;
    };
    const Case cases[] = {
        {"early close",
         {head("HTTP/1.1 200 OK\r\nContent-Length: 5000"), patternBytes(1000)},
         ScriptedServer::Then::Close,
         "18",
         "1.00/5.00 KB"},
        {"no answer", {}, ScriptedServer::Then::Stall, "28Timeout was reached", nullptr},
        {"stall in the body",
         {head("HTTP/1.1 200 OK\r\nContent-Length: 5000"), patternBytes(1000)},
         ScriptedServer::Then::Stall,
         "28Timeout was reached",
         "1.00/5.00 KB"},
    };
    request.responseWait = 300ms;
    for (const Case& c : cases) {
        ui = RecordingUi();
        ScriptedServer server(c.parts, c.then);

        EXPECT_FALSE(fetch(server.url())) << c.name;

        EXPECT_THAT(ui.status.value(0).toStdString(), StartsWith(c.status)) << c.name;
        EXPECT_TRUE(ui.caption.isEmpty()) << c.name;
        if (c.size)
            EXPECT_EQ(ui.size.last(), QString::fromLatin1(c.size)) << c.name;
        else
            EXPECT_TRUE(ui.size.isEmpty()) << c.name;
        EXPECT_EQ(descriptorsHere(target), 1) << c.name;
    }
}

// A stop of the fetch and a cancel of every fetch both end a slow transfer at once. The file
// gets no byte after the call returned, though the next transfer writes into it again.
TEST_F(TransferTest, StopEndsSlowTransferAndClosesFile)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = patternBytes(4'000'000);  // minutes at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    const QByteArray next = QByteArray(100'000, 'n');
    ASSERT_TRUE(nginx.addFile(QStringLiteral("next.bin"), next));

    const std::function<void()> stops[] = {
        [&] { fetching.stop(); },
        [&] { transfer.cancelAll(); },
    };
    for (const auto& stop : stops) {
        ui = RecordingUi();
        ui.onProgress = [&](qint64 value) {
            if (value > 1)
                stop();  // from inside the transfer, as a stop press in a repaint would
        };

        EXPECT_FALSE(fetch(nginx.url(QStringLiteral("/slow/big.bin"))));

        EXPECT_EQ(descriptorsHere(target), 1) << "the test's own only";
        const qint64 size = QFileInfo(target).size();
        EXPECT_GT(size, 0);
        EXPECT_LT(size, body.size());
        EXPECT_EQ(readFile(target), body.left(size));
        EXPECT_TRUE(ui.status.isEmpty());
        EXPECT_TRUE(ui.error.isEmpty());
        EXPECT_NE(ui.connection.last(), received);

        ui.onProgress = nullptr;
        EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/next.bin"))));
        EXPECT_EQ(readFile(target), next);
    }
}

// A server that delivers the body and then holds back "226" keeps curl inside one of its calls
// for as long as it likes. The stop is answered all the same, and the next transfer does not
// wait for that server.
TEST_F(TransferTest, StopWhileAnFtpServerHoldsBackItsClosingReply)
{
    ScriptedFtpServer ftp(patternBytes(2000), {.withholdsTransferEnd = true, .withholdsQuitAnswer = true});
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "after"));
    ui.onProgress = [&](qint64 value) {
        if (value == 2001)
            transfer.cancelAll();  // the whole body is shown: curl is at the closing reply
    };

    EXPECT_FALSE(fetch(ftp.url(QStringLiteral("/f.bin"))));

    EXPECT_EQ(descriptorsHere(target), 1) << "the test's own only";
    EXPECT_EQ(readFile(target), patternBytes(2000));
    EXPECT_TRUE(ui.error.isEmpty()) << "stopped, not timed out: " << ui.error.value(0).toStdString();
    EXPECT_TRUE(ui.status.isEmpty());

    ui = RecordingUi();
    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/a.bin"))));
    EXPECT_EQ(readFile(target), "after");
}

// A web address that redirects to FTP is fetched from there, and a server there that holds
// back "226" holds the stop back no more than when its address is given directly.
TEST_F(TransferTest, RedirectToFtp)
{
    const struct {
        const char* name;
        ScriptedFtpServer::Quirks quirks;
        bool stopAtWholeBody;
    } cases[] = {
        {"answers", {}, false},
        {"226 held back", {.withholdsTransferEnd = true, .withholdsQuitAnswer = true}, true},
    };
    for (const auto& c : cases) {
        ScriptedFtpServer ftp(patternBytes(2000), c.quirks);
        ScriptedServer web({head("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " +
                                 ftp.url(QStringLiteral("/f.bin")).toUtf8())});
        ui = RecordingUi();
        if (c.stopAtWholeBody) {
            ui.onProgress = [&](qint64 value) {
                if (value == 2001)
                    transfer.cancelAll();
            };
        }

        EXPECT_EQ(fetch(web.url(QStringLiteral("/f.bin"))), !c.stopAtWholeBody) << c.name;

        EXPECT_EQ(readFile(target), patternBytes(2000)) << c.name;
        EXPECT_EQ(descriptorsHere(target), 1) << c.name;
        EXPECT_TRUE(ui.error.isEmpty()) << c.name << ": " << ui.error.value(0).toStdString();
        EXPECT_EQ(ui.size.last(), QStringLiteral("2.00/2.00 KB")) << c.name;
        EXPECT_EQ(ui.connection.count(QStringLiteral(" 查询主机的 IP ...")), 1) << c.name << ": the steps only move on";
    }
}

// The largest length a header can announce is shown without overflowing the bar's maximum.
TEST_F(TransferTest, LargestAnnouncedLengthIsShown)
{
    ScriptedServer server({head("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807"), patternBytes(1000)});

    EXPECT_FALSE(fetch(server.url()));

    EXPECT_THAT(ui.maximum, ElementsAre(std::numeric_limits<qint64>::max()));
    EXPECT_THAT(ui.status.value(0).toStdString(), StartsWith("18"));
}

TEST_F(TransferTest, StopFromTheEventLoopWhileWaitingForAnswer)
{
    ScriptedServer server({}, ScriptedServer::Then::Stall);
    QObject::connect(&server, &ScriptedServer::requested, [&] { fetching.stop(); });

    EXPECT_FALSE(fetch(server.url()));

    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(ui.status.isEmpty());
}

TEST_F(TransferTest, RedirectsAreFollowedToWebAddressesOnly)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = patternBytes(3000);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("moved.bin"), body));

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/redirect/moved.bin"))));
    EXPECT_EQ(readFile(target), body);
    EXPECT_EQ(ui.size.last(), QStringLiteral("3.00/3.00 KB"));

    ui = RecordingUi();
    EXPECT_FALSE(fetch(nginx.url(QStringLiteral("/to-file"))));
    EXPECT_EQ(readFile(target), QByteArray());
    EXPECT_THAT(ui.error.value(0).toStdString(), StartsWith("1:"));
}

TEST_F(TransferTest, BadAddressesAndRefusedConnections)
{
    const QString address = QStringLiteral("地址错误，请重输一遍！");
    const QString network = QStringLiteral("网络连接失败！");
    const struct {
        QString url;
        QString status;
        const char* error;
    } cases[] = {
        {QStringLiteral("http://"), address, "3:"},
        {QStringLiteral("http:///no-host.zip"), address, "3:"},
        {QStringLiteral("http://exa mple.com/a.zip"), address, "3:"},
        {QStringLiteral("http://127.0.0.1:%1/a.zip").arg(freeLocalPort()), network, "7:"},
    };
    for (const auto& c : cases) {
        ui = RecordingUi();
        EXPECT_FALSE(fetch(c.url)) << c.url.toStdString();
        EXPECT_THAT(ui.status, ElementsAre(c.status)) << c.url.toStdString();
        EXPECT_THAT(ui.error.value(0).toStdString(), StartsWith(c.error)) << c.url.toStdString();
        EXPECT_THAT(ui.error.value(0).toStdString(), ::testing::EndsWith("/libcurl")) << c.url.toStdString();
    }
}

// A file that cannot be cut, and one that cannot be written: a small one written as it comes, a
// large one on the disk writer's thread.
TEST_F(TransferTest, FileThatCannotBeWritten)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "x"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("large.bin"), patternBytes(5 * 1024 * 1024)));
    // Cut (a file with content) or written (an empty one), the file refuses: the line says what
    // the system said, not only that curl could not write.
    const struct {
        QByteArray content;
        QString path;
        int refusal;
    } cases[] = {
        {"earlier", QStringLiteral("/a.bin"), EINVAL},
        {{}, QStringLiteral("/a.bin"), EBADF},
        {{}, QStringLiteral("/large.bin"), EBADF},
    };
    for (const auto& c : cases) {
        ui = RecordingUi();
        const TargetFile readOnly(homeDir() + QStringLiteral("/read-only"), O_RDONLY);
        ASSERT_TRUE(writeFile(readOnly.path, c.content));

        EXPECT_FALSE(fetch(nginx.url(c.path), readOnly.file));

        EXPECT_EQ(ui.error.value(0), QStringLiteral("23:") + qt_error_string(c.refusal) + QStringLiteral("/file"))
            << c.path.toStdString();
        EXPECT_EQ(readFile(readOnly.path), c.content) << c.path.toStdString();
    }
}

TEST_F(TransferTest, FtpFilesInAnyCaseOfScheme)
{
    FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    const QByteArray body = patternBytes(70'000);
    ASSERT_TRUE(ftp.addFile(QStringLiteral("pub/file.bin"), body));

    for (const QString& url : {ftp.url(QStringLiteral("/pub/file.bin")),
                               QStringLiteral("  FTP://127.0.0.1:%1/pub/file.bin ").arg(ftp.port())}) {
        ui = RecordingUi();
        EXPECT_TRUE(fetch(url)) << url.toStdString();
        EXPECT_EQ(readFile(target), body);
        EXPECT_THAT(ui.status, ElementsAre(success));
        EXPECT_EQ(ui.size.last(), QStringLiteral("70.00/70.00 KB"));
        EXPECT_EQ(ui.connection.last(), received);
    }
}

TEST_F(TransferTest, MissingFtpFileFails)
{
    FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());

    EXPECT_FALSE(fetch(ftp.url(QStringLiteral("/missing.bin"))));

    EXPECT_THAT(ui.status.value(0).toStdString(), StartsWith("78"));
    EXPECT_TRUE(ui.caption.isEmpty());
}

TEST_F(TransferTest, FtpAnswerThatCameEarlyDoesNotStallTheTransfer)
{
    ScriptedFtpServer ftp(patternBytes(2000), {.answersEarly = true});
    request.responseWait = 2s;

    for (int item = 1; item <= 2; ++item) {
        EXPECT_TRUE(fetch(ftp.url(QStringLiteral("/f.bin")))) << item;
        EXPECT_EQ(readFile(target), patternBytes(2000)) << item;
    }
}

TEST_F(TransferTest, ConsecutiveItemsReuseTheConnection)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("f.txt"), "ftp"));

    ASSERT_TRUE(fetch(nginx.url(QStringLiteral("/connection"))));
    const QByteArray first = readFile(target);
    ASSERT_TRUE(fetch(nginx.url(QStringLiteral("/connection"))));
    EXPECT_EQ(readFile(target), first);

    // An FTP item between two web items changes nothing for the next web item.
    ASSERT_TRUE(fetch(QStringLiteral("FTP://127.0.0.1:%1/f.txt").arg(ftp.port())));
    EXPECT_EQ(readFile(target), "ftp");
    ASSERT_TRUE(fetch(nginx.url(QStringLiteral("/connection"))));
    EXPECT_EQ(readFile(target), first);
}

// An error answer ends the fetch as an error with nothing of its page in the file, and leaves its
// connection for the next request unless the page is long.
TEST_F(TransferTest, AnErrorAnswerKeepsItsConnectionUnlessItsPageIsLong)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("404.htm"), QByteArray(200 * 1024, 'x')));
    const struct {
        const char* path;
        long status;
        bool reused;
    } cases[] = {{"/status/404", 404, true}, {"/status/403", 403, true}, {"/status/own404/a.zip", 404, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(fetch(nginx.url(QStringLiteral("/connection"))));
        const QByteArray first = readFile(target);
        EXPECT_FALSE(fetch(nginx.url(QString::fromLatin1(c.path)))) << c.path;
        ASSERT_TRUE(fetching.result) << c.path;
        EXPECT_EQ(fetching.result->code, CURLE_HTTP_RETURNED_ERROR) << c.path;
        EXPECT_EQ(fetching.result->status, c.status) << c.path;
        EXPECT_EQ(fetching.result->message, QStringLiteral("The requested URL returned error: %1").arg(c.status))
            << c.path;
        EXPECT_EQ(readFile(target), QByteArray()) << c.path;
        ASSERT_TRUE(fetch(nginx.url(QStringLiteral("/connection"))));
        EXPECT_EQ(readFile(target) == first, c.reused) << c.path;
    }
}

// Neither a reply held back during a transfer nor the answer to QUIT held back at the end keeps
// the owner waiting when it goes: it is gone long before the server's 50 seconds are up.
TEST(TransferLifetime, OwnerGoesWithoutWaitingForWithheldReplies)
{
    const struct {
        const char* name;
        ScriptedFtpServer::Quirks quirks;
        bool goesWhileWaiting;
    } cases[] = {
        {"226 held back", {.withholdsTransferEnd = true, .withholdsQuitAnswer = true}, true},
        {"answer to QUIT held back", {.withholdsQuitAnswer = true}, false},
    };
    for (const auto& c : cases) {
        const TargetFile target(homeDir() + QStringLiteral("/f"));
        RecordingUi ui;
        auto* transfer = new Transfer;
        WaitedFetch fetching(ui);
        ScriptedFtpServer ftp(patternBytes(2000), c.quirks);
        if (c.goesWhileWaiting) {
            ui.onProgress = [&](qint64 value) {
                if (value == 2001)
                    QTimer::singleShot(0, [&] { delete transfer; });
            };
        }
        QElapsedTimer clock;
        clock.start();

        const bool fetched = fetching.run(*transfer, requestFor(ftp.url(QStringLiteral("/f.bin")), target.file));
        if (!c.goesWhileWaiting)
            delete transfer;

        EXPECT_NE(fetched, c.goesWhileWaiting) << c.name;
        EXPECT_LT(clock.elapsed(), 20000) << c.name << ": a safety limit, far below the server's hold";
        EXPECT_EQ(descriptorsHere(target.path), 1) << c.name;
    }
}

// Bytes without a period, so a range written at a wrong offset cannot pass for the right one.
QByteArray noiseBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The generator fills whole quint32 values, size / 4 of them, so size has to be a multiple of
    // four or the last bytes stay uninitialized. The sizes used here are: 1236 = 4 * 309, and the
    // MiB parts divide as well. The same seed gives the same bytes again.
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What nginx sent in answer to the request for path without a Range header, once it logged it:
// an answer the client gave up is logged when the client closes its connection. -1 when no such
// line came.
// What nginx sent for path: for the request of the whole file (no Range), or for all requests of it
// once they add up to at least atLeast bytes; -1 when that was not logged in time.
qint64 sentFor(const NginxServer& nginx, const QString& path, std::optional<qint64> atLeast = std::nullopt)
{
    qint64 sent = -1;
    const auto logged = [&] {
        qint64 sum = 0;
        for (const QString& line : nginx.accessLog().split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u' ');
            if (fields.size() < 5 || fields.last() != path)
                continue;
            if (!atLeast && fields[2] == QLatin1String("\"-\""))
                sent = fields[1].toLongLong();
            sum += fields[1].toLongLong();
        }
        if (atLeast && sum >= *atLeast)
            sent = sum;
        return sent >= 0;
    };
    // nginx writes its log beside this process: nothing here wakes for it, but a look every few ms.
    QTimer look;
    look.start(10ms);
    Wait(nullptr).stopWhen(logged).timeout(20s).exec();
    return sent;
}

// A large file of zeros that takes no room: nginx serves it as any other.
bool addSparseFile(const NginxServer& nginx, const QString& name, qint64 size)
{
    QFile file(nginx.root() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

TEST_F(TransferTest, LargeFileOverSeveralConnectionsFromNginx)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = noiseBytes(9 * 1024 * 1024 + 1236, 7);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    request.perSite = 4;
    request.segments = 4;

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/big.bin"))));

    EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(body));
    EXPECT_EQ(ui.status.last(), success);
}

// Each connection of a file asks for a bounded range, the first one too, and the ranges are apart
// and make up the file: nginx sends each byte once, and no connection more than its range.
TEST_F(TransferTest, EachByteOfASegmentedFileIsSentOnce)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = noiseBytes(20 * 1024 * 1024, 9);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    request.perSite = 8;
    request.segments = 8;

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/big.bin"))));

    EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(body));
    std::vector<std::pair<qint64, qint64>> ranges;
    const QRegularExpression line(QStringLiteral("^206 (\\d+) \"bytes=(\\d+)-(\\d+)\" \"[^\"]*\" /big.bin$"));
    for (const QString& entry : nginx.accessLog().split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(entry);
        ASSERT_TRUE(m.hasMatch()) << entry.toStdString();
        const qint64 from = m.captured(2).toLongLong(), to = m.captured(3).toLongLong() + 1;
        EXPECT_EQ(m.captured(1).toLongLong(), to - from) << entry.toStdString();
        ranges.emplace_back(from, to);
    }
    std::sort(ranges.begin(), ranges.end());
    qint64 at = 0;
    for (const auto& [from, to] : ranges) {
        EXPECT_EQ(from, at) << "ranges apart, with no gap";
        at = to;
    }
    EXPECT_EQ(at, body.size());
    EXPECT_GT(ranges.size(), 2u) << "over several connections";
}

// A stop ends every connection of a file at once: the call returns failed, no connection writes
// into the file afterwards, and the next fetch is clean.
TEST_F(TransferTest, AStopEndsEverySegment)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = noiseBytes(6 * 1024 * 1024, 3);  // hours at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("next.bin"), QByteArray(100'000, 'n')));
    request.perSite = 4;
    request.segments = 4;
    qint64 seen = 0;
    ui.onProgress = [&](qint64 value) {
        // Past the first 64 KiB the other connections have started.
        if ((seen = value) > 64 * 1024)
            fetching.stop();
    };

    EXPECT_FALSE(fetch(nginx.url(QStringLiteral("/slow/big.bin"))));

    EXPECT_GT(seen, 64 * 1024);
    EXPECT_EQ(descriptorsHere(target), 1) << "the test's own only";
    const QByteArray stopped = readOpenFile(file).value_or(QByteArray());
    // nginx logs a request once its connection is closed: the first one and the three it split off.
    EXPECT_EQ(nginx.awaitLines(NginxServer::Log::Access, QStringLiteral(" /slow/big.bin"), 4).size(), 4)
        << nginx.accessLog().toStdString();
    EXPECT_EQ(readOpenFile(file).value_or(QByteArray()), stopped) << "nothing arrives after the stop";

    ui.onProgress = nullptr;
    ASSERT_TRUE(replaceOpenFile(file, {}));
    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/next.bin"))));
    EXPECT_EQ(readOpenFile(file).value_or(QByteArray()), QByteArray(100'000, 'n'));
}

// Under the run's limit, a transfer told to stop stops reading at once, paused or not: a full disk
// ends it after the bytes that fit, and each connection of a file in segments hangs up once its
// own range is in. Before, curl read on to the end of the answer, as the limit allowed, and only
// then ended.
TEST_F(TransferTest, UnderTheLimitAStoppedTransferStopsReading)
{
    constexpr qint64 size = 64 * 1024 * 1024;
    const struct {
        const char* name;
        int segments;
        qint64 fileLimit;  // the most the process may write into one file; 0: no limit
        bool fetched;
    } cases[] = {
        {"a full disk", 1, 1024 * 1024, false},
        {"eight segments, each at the end of its range", 8, 0, true},
    };
    for (const auto& c : cases) {
        NginxServer nginx;
        ASSERT_TRUE(nginx.isRunning());
        ASSERT_TRUE(addSparseFile(nginx, QStringLiteral("big.bin"), size));
        ASSERT_TRUE(replaceOpenFile(file, {}));
        request.perSite = 8;
        request.segments = c.segments;
        request.share = std::make_shared<SpeedShare>();
        request.share->setLimit({64 * 1024 * 1024});
        // nginx runs already: only this process meets the limit.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        if (c.fileLimit > 0) {
            const rlimit limited{rlim_t(c.fileLimit), before.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        const bool fetched = fetch(nginx.url(QStringLiteral("/big.bin")));
        ::setrlimit(RLIMIT_FSIZE, &before);

        EXPECT_EQ(fetched, c.fetched) << c.name;
        if (!c.fetched) {
            EXPECT_EQ(ui.error.value(0), QStringLiteral("23:") + qt_error_string(EFBIG) + QStringLiteral("/file"));
            const qint64 sent = sentFor(nginx, QStringLiteral("/big.bin"));
            EXPECT_GE(sent, 0) << c.name << ": not logged";
            // What the sockets held when it hung up was sent too: a few MiB at most.
            EXPECT_LT(sent, size / 2) << c.name;
        } else {
            const qint64 sent = sentFor(nginx, QStringLiteral("/big.bin"), size);
            EXPECT_GE(sent, size) << c.name << ": not logged";
            EXPECT_LT(sent, size + size / 10) << c.name;
        }
        ui = RecordingUi();
    }
}

// The run's limit holds every connection of a file in flight, and only in its hours, read against a
// clock the test sets: each byte that came in the hours was taken from the limit before it came,
// and nothing is taken once they are over.
TEST_F(TransferTest, SpeedLimitHoldsEveryConnectionInItsHours)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = noiseBytes(6 * 1024 * 1024, 5);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    request.perSite = 4;
    request.segments = 4;
    QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    const auto share = request.share = std::make_shared<SpeedShare>();
    share->setClock([&now] { return now; });
    const SpeedLimit limit{1024 * 1024, true, QTime(9, 0), QTime(18, 0)};
    share->setLimit(limit);
    qint64 takenInHours = -1;
    ui.onProgress = [&](qint64 value) {
        const qint64 received = value - 1;
        if (takenInHours >= 0 || received < 1024 * 1024)
            return;
        takenInHours = share->taken();
        EXPECT_GE(takenInHours, received) << "a byte came that was not taken from the limit";
        now.setTime(QTime(20, 0));  // the hours are over: full speed
        share->setLimit(limit);
    };

    EXPECT_TRUE(fetch(nginx.url(QStringLiteral("/big.bin"))));

    ASSERT_GE(takenInHours, 0);
    EXPECT_LE(share->taken(), takenInHours) << "taken after the hours";
    EXPECT_LT(takenInHours, body.size());
    EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(body));
}

// The file comes out whole whatever the server does with the ranges; connections never pass the cap.
TEST_F(TransferTest, SegmentsAgainstServersThatMisbehave)
{
    const QByteArray body = noiseBytes(8 * 1024 * 1024, 1);
    const QByteArray changed = noiseBytes(6 * 1024 * 1024 + 4, 2);
    RangeServer::Options unknownTotal, earlyHints;
    unknownTotal.unknownTotal = true;
    earlyHints.earlyHints = true;
    const struct {
        const char* name;
        RangeServer::Options options;
        int perSite;
        QByteArray expected;
        int most;
    } cases[] = {
        {"ranges taken", {false, {}, false}, 3, body, 3},
        {"ranges ignored", {true, {}, false}, 8, body, 1},
        {"file changed between requests", {false, changed, false}, 8, changed, 8},
        {"a range cut off halfway", {false, {}, true}, 8, body, 8},
        // A range is in when the rest of its answer stops coming: nothing of it is waited for.
        {"ranges answered past their end, the rest held back", {false, {}, false, -1, false, true}, 2, body, 2},
        // The first part does not tell the file's length: the file comes whole instead.
        {"parts of a length not told", unknownTotal, 8, body, 8},
        // An interim answer is not the answer.
        {"early hints before every answer", earlyHints, 4, body, 4},
    };
    request.responseWait = 5s;
    for (const auto& c : cases) {
        RangeServer server(body, c.options);
        ASSERT_TRUE(replaceOpenFile(file, {}));
        request.perSite = c.perSite;
        request.segments = 8;

        EXPECT_TRUE(fetch(server.url())) << c.name;

        EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(c.expected)) << c.name;
        EXPECT_LE(server.most, c.most) << c.name;
        if (c.options.ignoresRanges) {
            EXPECT_EQ(server.partial, 0) << c.name;
        } else {
            EXPECT_GE(server.partial + server.wholeToRanged, 1) << c.name << ": the file came over one connection";
        }
        // The first request asks for a part too: a server that knows no ranges answers it whole.
        EXPECT_EQ(server.wholeToRanged > (c.options.ignoresRanges ? 1 : 0), !c.options.changed.isEmpty()) << c.name;
        if (c.options.answersPastRange) {
            QSet<QByteArray> asked;
            for (const QByteArray& head : server.heads)
                asked.insert(head.mid(head.indexOf("Range:")).split('\r').first());
            EXPECT_EQ(asked.size(), server.heads.size()) << c.name << ": a range that was in was asked for again";
        }
    }
}

// A server that takes Range but not If-Range answers the parts of a file that changed under the
// new validator: they are not joined to the first answer's; the file is fetched again whole, on
// one connection.
TEST_F(TransferTest, PartsOfAnotherVersionAreNotJoined)
{
    const QByteArray body = noiseBytes(8 * 1024 * 1024, 1);
    const QByteArray changed = noiseBytes(body.size(), 2);
    request.perSite = 4;
    request.segments = 4;
    for (const bool dates : {false, true}) {
        RangeServer::Options options;
        options.changed = changed;
        options.ignoresIfRange = true;
        options.datesOnly = dates;
        RangeServer server(body, options);
        ASSERT_TRUE(replaceOpenFile(file, {}));

        EXPECT_TRUE(fetch(server.url())) << dates;

        EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(changed)) << dates;
        ASSERT_FALSE(server.heads.isEmpty());
        EXPECT_FALSE(server.heads.last().contains("Range:")) << dates << ": the last request asks for the whole file";
    }
}

// One slow range does not hold the file: once the others are in, a new connection takes the rest
// of it, and whichever of the two is ahead finishes it; every byte is written once and the file
// comes out whole. The first connection is kept when it turns out faster.
TEST_F(TransferTest, ASlowRangeIsRacedByANewConnection)
{
    const QByteArray body = noiseBytes(8 * 1024 * 1024, 4);
    const qint64 slowAt = 5 * 1024 * 1024;
    RangeServer::Options slowThroughout, slowAtFirst;
    slowThroughout.slowAt = slowAtFirst.slowAt = slowAt;
    // Slow for four seconds, long past the moment it is raced; the rival then never sends a byte.
    slowAtFirst.slowBytes = 64 * 1024;
    slowAtFirst.rivalsStall = true;
    const struct {
        const char* name;
        RangeServer::Options options;
    } cases[] = {{"the new connection is faster", slowThroughout}, {"the first one is faster", slowAtFirst}};
    request.perSite = 4;
    request.segments = 4;
    for (const auto& c : cases) {
        RangeServer server(body, c.options);
        ASSERT_TRUE(replaceOpenFile(file, {}));
        // Held at 16 KB a second, the slow range alone would take minutes.
        QTimer::singleShot(60s, &transfer, [this] { fetching.stop(); });

        EXPECT_TRUE(fetch(server.url())) << c.name;

        EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(body)) << c.name;
        int holdingSlowByte = 0;
        for (const QByteArray& head : server.heads) {
            const QByteArray range = head.mid(head.indexOf("Range: bytes=") + 13).split('\r').first();
            const QList<QByteArray> ends = range.split('-');
            holdingSlowByte +=
                head.contains("Range:") && ends[0].toLongLong() <= slowAt && slowAt <= ends[1].toLongLong();
        }
        EXPECT_EQ(holdingSlowByte, 2) << c.name << ": the slow range and its rival";
    }
}

// An item's own request headers go with its request, and with each range of a file in segments,
// in place of the program's own user agent; a line that could end the header early, or ask for
// other ranges, is refused before anything goes out.
TEST_F(TransferTest, TheRequestsOwnHeadersAreSent)
{
    const QList<QByteArray> own = {"Cookie: ticket=yes", "Referer: http://page.example/list", "User-Agent: Browser/1.0"};
    request.headers = own;
    ScriptedServer server({head("HTTP/1.1 200 OK\r\nContent-Length: 5"), "hello"});

    EXPECT_TRUE(fetch(server.url(QStringLiteral("/a.bin"))));

    const QByteArray sent = server.received();
    for (const QByteArray& line : own)
        EXPECT_TRUE(sent.contains(line + "\r\n")) << line.constData();
    EXPECT_FALSE(sent.contains("Quorvex/")) << sent.constData();

    const QByteArray body = noiseBytes(8 * 1024 * 1024, 6);
    RangeServer ranged(body, {});
    request.perSite = 4;
    request.segments = 4;
    ASSERT_TRUE(replaceOpenFile(file, {}));
    EXPECT_TRUE(fetch(ranged.url()));
    EXPECT_EQ(sha256(readOpenFile(file).value_or(QByteArray())), sha256(body));
    EXPECT_GE(ranged.heads.size(), 3) << "over several connections";
    for (const QByteArray& asked : ranged.heads) {
        for (const QByteArray& line : own)
            EXPECT_TRUE(asked.contains("\r\n" + line)) << asked.constData();
    }

    for (const QByteArray& bad : {QByteArray("Cookie: a=b\r\nX-Injected: 1"), QByteArray("Range: bytes=0-1"),
                                  QByteArray("X-Zero: a\0b", 11)}) {
        request = {};
        request.headers = {bad};
        ui = RecordingUi();
        ScriptedServer refused({head("HTTP/1.1 200 OK\r\nContent-Length: 5"), "hello"});

        EXPECT_FALSE(fetch(refused.url()));

        EXPECT_EQ(refused.connections(), 0) << bad.toStdString();
        EXPECT_THAT(ui.error.value(0).toStdString(), StartsWith("43:")) << bad.toStdString();
    }
}

TEST(TransferLifetime, OwnerDeletedWhileWaiting)
{
    RecordingUi ui;
    auto* transfer = new Transfer;
    WaitedFetch fetching(ui);
    ScriptedServer server({}, ScriptedServer::Then::Stall);
    QObject::connect(&server, &ScriptedServer::requested, [&] { delete transfer; });
    const TargetFile target(homeDir() + QStringLiteral("/f"));

    EXPECT_FALSE(fetching.run(*transfer, requestFor(server.url(), target.file)));

    EXPECT_EQ(descriptorsHere(target.path), 1);
}

}  // namespace

// A fetch that follows its redirects itself: each hop reads its Location as curl would, goes with
// the lines its host is given, and the request's own Cookie stays with the first host.
TEST_F(TransferTest, EachHopOfARedirectIsAskedAsItsHostSays)
{
    QList<QUrl> asked;
    request.headers = {"Cookie: own=1", "X-Own: 1", "X-Hop: own"};
    request.hopFor = [&asked](const QUrl& to) {
        asked << to;
        return FetchHop{{}, {"X-Hop: " + QByteArray::number(to.port()), "User-Agent: Hop/1"}, {}};
    };
    ScriptedServer other({head("HTTP/1.1 200 OK\r\nContent-Length: 5"), "hello"});
    const struct {
        QByteArray location;
        QByteArray second;  // the request line the location leads to
        bool sameHost;
    } cases[] = {
        {"b.bin", "GET /dir/b.bin HTTP/1.1", true},
        {"/x y.bin?q=1", "GET /x%20y.bin?q=1 HTTP/1.1", true},
        {"../up.bin#part", "GET /up.bin HTTP/1.1", true},
        {other.url(QStringLiteral("/c.bin")).toUtf8(), "GET /c.bin HTTP/1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        asked.clear();
        ui = RecordingUi();
        ASSERT_TRUE(replaceOpenFile(file, {}));
        ScriptedServer first({});
        first.answerInTurn({head("HTTP/1.1 302 Found\r\nContent-Length: 4\r\nLocation: " + c.location) + "gone",
                            head("HTTP/1.1 200 OK\r\nContent-Length: 5") + "hello"});
        const qsizetype before = other.received().size();

        EXPECT_TRUE(fetch(first.url(QStringLiteral("/dir/a.bin"))));

        EXPECT_EQ(readFile(target), "hello") << "nothing of the redirect";
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0].path(), QStringLiteral("/dir/a.bin"));
        const QByteArray hop = c.sameHost ? first.received().mid(first.received().indexOf("\r\n\r\n") + 4)
                                          : other.received().mid(before);
        EXPECT_TRUE(hop.startsWith(c.second)) << hop.constData();
        EXPECT_TRUE(hop.contains("\r\nX-Hop: own\r\n")) << "the request's own line comes first";
        EXPECT_EQ(hop.count("X-Hop:"), 1);
        EXPECT_TRUE(hop.contains("\r\nUser-Agent: Hop/1\r\n"));
        EXPECT_TRUE(hop.contains("\r\nX-Own: 1\r\n"));
        EXPECT_EQ(hop.contains("Cookie: own=1"), c.sameHost) << hop.constData();
    }

    // A hop to FTP goes on in the FTP thread, with what that host is given.
    {
        asked.clear();
        ASSERT_TRUE(replaceOpenFile(file, {}));
        ScriptedFtpServer ftp(patternBytes(2000), {});
        ScriptedServer web({head("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " +
                                 ftp.url(QStringLiteral("/f.bin")).toUtf8())});
        EXPECT_TRUE(fetch(web.url(QStringLiteral("/f.bin"))));
        EXPECT_EQ(readFile(target), patternBytes(2000));
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[1].scheme(), QStringLiteral("ftp"));
    }

    // curl's own bounds: 20 hops at most, and web and FTP addresses only.
    const struct {
        QByteArray location;
        const char* error;
    } refused[] = {
        {"/again", "47:"},
        {"file:///etc/hostname", "1:"},
        {"http://", "3:"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.location.toStdString());
        ui = RecordingUi();
        ScriptedServer looping({head("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + r.location)});
        EXPECT_FALSE(fetch(looping.url(QStringLiteral("/again"))));
        EXPECT_THAT(ui.error.value(0).toStdString(), StartsWith(r.error));
        EXPECT_LE(looping.requests(), 21);
    }

    // A host that cannot be asked says why, and is not connected.
    request.hopFor = [](const QUrl&) { return FetchHop{{}, {}, QStringLiteral("无法读取 cookie 文件")}; };
    ScriptedServer unasked({head("HTTP/1.1 200 OK\r\nContent-Length: 5"), "hello"});
    ui = RecordingUi();
    EXPECT_FALSE(fetch(unasked.url()));
    EXPECT_EQ(unasked.connections(), 0);
    EXPECT_TRUE(ui.error.value(0).contains(QStringLiteral("无法读取 cookie 文件"))) << ui.error.value(0).toStdString();
}
