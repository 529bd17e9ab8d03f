#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RangeServer.h"
#include "RecordingRunHost.h"
#include "RunRig.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/download/RunLines.h"
#include "core/download/DownloadRun.h"
#include "core/fetch/Transfer.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {
QByteArray answer(const QByteArray& status, const QByteArray& headers = {}, const QByteArray& body = "busy")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" +
           body;
}

const QByteArray unavailable = answer("503 Service Unavailable");
const QByteArray ok = answer("200 OK", {}, "the file");

class RetryRunTest : public ::testing::Test, protected RunRig<> {
protected:
    void SetUp() override
    {
        // Backoff waits of 10, 20, 40 ms: the waits are real, only short.
        qputenv("QUORVEX_RETRY_FIRST_WAIT_MS", "10");
        events.onRetry = [this](const ItemStatus& item, int attempt, std::chrono::milliseconds wait) {
            const int index = list.containsKey(item.key) ? indexOf(item.key) : 0;
            shown << retryWaitLine(attempt, wait);
            columns << (index ? list.item(index).state() : QString());
        };
    }
    int indexOf(const QString& key) const
    {
        for (int i = 1; i <= list.count(); ++i) {
            if (list.item(i).key == key)
                return i;
        }
        return 0;
    }
    int add(const QString& name, const QString& url) { return RunRig::add(name, url, QStringLiteral("bin")); }
    // What the run told of each wait, and what the items' state columns said meanwhile.
    QStringList shown, columns;
};
}  // namespace

// A busy server is asked again as often as the run allows; with no retries it fails at once, as
// a run always did. A server that timed the request out is asked again too.
TEST_F(RetryRunTest, ServiceUnavailableThreeTimesThenTheFile)
{
    const QByteArray timedOut = answer("408 Request Timeout");
    const struct {
        int retries;
        QByteArray busy;
        int busyAnswers;
        QString state;
        int requests;
        QStringList files;
    } cases[] = {
        {3, unavailable, 3, itemtexts::stateDownloaded, 4, {"f.bin"}},
        {2, unavailable, 3, itemtexts::stateFailed, 3, {}},
        {0, unavailable, 3, itemtexts::stateFailed, 1, {}},
        {1, timedOut, 1, itemtexts::stateDownloaded, 2, {"f.bin"}},
    };
    for (const auto& c : cases) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        list.clear();
        shown.clear();
        columns.clear();
        ScriptedServer server({});
        server.answerInTurn(QList<QByteArray>(c.busyAnswers, c.busy) << ok);
        host.limits.retries = c.retries;
        add(QStringLiteral("f"), server.url(QStringLiteral("/f.bin")));
        runPress();
        run.temporaryFile().remove();

        EXPECT_EQ(states(), QStringList{c.state}) << c.retries;
        EXPECT_EQ(server.requests(), c.requests) << c.retries;
        EXPECT_EQ(filesIn(save), c.files) << c.retries;
        if (!c.files.isEmpty()) {
            EXPECT_EQ(readFile(save + c.files.first()), "the file") << "nothing of the error pages is left in it";
        }
        QStringList waits;
        for (int n = 1; n <= std::min(c.retries, c.busyAnswers); ++n)
            waits << retryWaitText.arg(n).arg(1);  // a few milliseconds show as 1 s
        EXPECT_EQ(shown, waits) << c.retries;
        EXPECT_EQ(columns, QStringList(waits.size(), itemtexts::stateRetryWait)) << c.retries;
        for (const QString& wait : waits)
            EXPECT_TRUE(host.lines.status.contains(wait + QStringLiteral("：f")))
                << "one item at a time: the status line";
    }
}

// A body cut short is fetched again from the start, into the same file: nothing of the first
// attempt stays. A refused connection is retried as often as allowed.
TEST_F(RetryRunTest, ABodyCutShortAndARefusedConnection)
{
    host.limits.retries = 2;
    ScriptedServer cut({});
    cut.answerInTurn({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe first part, cut", ok});
    add(QStringLiteral("cut"), cut.url(QStringLiteral("/f.bin")));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    add(QStringLiteral("refused"), QStringLiteral("http://127.0.0.1:%1/f.bin").arg(port));
    runPress();
    run.temporaryFile().remove();

    EXPECT_EQ(states(), (QStringList{itemtexts::stateDownloaded, itemtexts::stateFailed}));
    EXPECT_EQ(cut.requests(), 2);
    EXPECT_EQ(readFile(save + QStringLiteral("cut.bin")), "the file");
    EXPECT_EQ(shown,
              (QStringList{retryWaitText.arg(1).arg(1), retryWaitText.arg(1).arg(1), retryWaitText.arg(2).arg(1)}));
    EXPECT_EQ(filesIn(save), QStringList{"cut.bin"});
}

// The server's Retry-After, in seconds or as an HTTP date, is waited out in full; one that asks for
// less than the backoff (none at all, a date gone by) waits the backoff all the same.
TEST_F(RetryRunTest, RetryAfterIsWaitedOutButNeverShortensTheBackoff)
{
    const auto date = [](const QDateTime& when) {
        return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
    };
    const struct {
        const char* name;
        int firstWaitMs;
        int secondsAhead;  // Retry-After as a date this many seconds ahead; 0: retryAfter as written
        QByteArray retryAfter;
        qint64 shortest;  // milliseconds between the two requests, at least
    } cases[] = {
        {"seconds", 10, 0, "1", 1000},
        {"a date", 10, 2, {}, 0},  // the second request comes after the date
        {"none at all", 400, 0, "0", 320},
        {"a date gone by", 400, -30, {}, 320},
    };
    for (const auto& c : cases) {
        qputenv("QUORVEX_RETRY_FIRST_WAIT_MS", QByteArray::number(c.firstWaitMs));
        // Taken when its row starts: a slow row before leaves the date still ahead.
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(c.secondsAhead);
        const QByteArray retryAfter = c.secondsAhead != 0 ? date(when) : c.retryAfter;
        list.clear();
        shown.clear();
        ScriptedServer server({});
        server.answerInTurn({answer("429 Too Many Requests", "Retry-After: " + retryAfter + "\r\n"), ok});
        QList<QDateTime> asked;
        QObject::connect(&server, &ScriptedServer::requested, [&asked] { asked << QDateTime::currentDateTimeUtc(); });
        host.limits.retries = 1;
        const QString name = QStringLiteral("r") + QString::number(server.port());
        add(name, server.url(QStringLiteral("/f.bin")));
        runPress();
        run.temporaryFile().remove();

        EXPECT_EQ(states(), QStringList{itemtexts::stateDownloaded}) << c.name;
        ASSERT_EQ(server.requestTimes().size(), 2) << c.name;
        EXPECT_GE(server.requestTimes()[1] - server.requestTimes()[0], c.shortest) << c.name;
        if (c.secondsAhead > 0) {
            ASSERT_EQ(asked.size(), 2) << c.name;
            // The date names a whole second: the request comes once that second has begun.
            EXPECT_GE(asked[1], QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch(), Qt::UTC)) << c.name;
        }
        EXPECT_EQ(readFile(save + name + QStringLiteral(".bin")), "the file");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("第 1 次重试，"))) << shown[0].toStdString();
    }
    qputenv("QUORVEX_RETRY_FIRST_WAIT_MS", "10");
}

// Answers that would only come again fail the item at once, whatever the retries.
TEST_F(RetryRunTest, AnswersThatWouldNotChangeAreNotRetried)
{
    host.limits.retries = 3;
    for (const QByteArray& status : {QByteArray("404 Not Found"), QByteArray("403 Forbidden")}) {
        list.clear();
        ScriptedServer server({});
        server.answerInTurn({answer(status), ok});
        add(QStringLiteral("f"), server.url(QStringLiteral("/f.bin")));
        runPress();
        run.temporaryFile().remove();
        EXPECT_EQ(states(), QStringList{itemtexts::stateFailed}) << status.constData();
        EXPECT_EQ(server.requests(), 1) << status.constData();
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(filesIn(save), QStringList());
}

// The stop button ends a wait of ten minutes at once; the item ends as a stopped one does.
TEST_F(RetryRunTest, AStopEndsTheWaitAtOnce)
{
    ScriptedServer server({});
    server.answerInTurn({answer("503 Service Unavailable", "Retry-After: 600\r\n"), ok});
    host.limits.retries = 5;
    add(QStringLiteral("f"), server.url(QStringLiteral("/f.bin")));
    host.answers = {true};
    events.onRetry = [this](const ItemStatus&, int attempt, std::chrono::milliseconds wait) {
        shown << retryWaitLine(attempt, wait);
        QTimer::singleShot(0, [this] { press.press(); });  // the user presses "停止下载"
    };
    QElapsedTimer clock;
    clock.start();
    runPress();

    EXPECT_LT(clock.elapsed(), 60000) << "the wait was not ended";
    EXPECT_EQ(shown, QStringList{retryWaitText.arg(1).arg(600)});
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(states(), QStringList{itemtexts::stateFailed});
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("下载中断！"));
    EXPECT_FALSE(activity.isDownloading);
    run.temporaryFile().remove();
    EXPECT_EQ(filesIn(save), QStringList()) << "nothing placed";
}

// While one item waits for its retry, the next one is fetched and placed.
TEST_F(RetryRunTest, OtherItemsGoOnDuringAWait)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
    // The other file comes slowly, so that it is still on its way when the busy item starts to wait,
    // and well within that wait.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("other.bin"), QByteArray(20 * 1024, 'o')));
    ScriptedServer busy({});
    busy.answerInTurn({answer("503 Service Unavailable", "Retry-After: 2\r\n"), ok});
    host.limits.items = 2;
    host.limits.retries = 1;
    add(QStringLiteral("busy"), busy.url(QStringLiteral("/f.bin")));
    add(QStringLiteral("other"), nginx.url(QStringLiteral("/slow/other.bin")));
    QStringList ends;
    QString busyWhenOtherEnded;
    events.onEnd = [&](const ItemStatus& end) {
        ends << end.key;
        if (list.count() == 2 && end.key == list.item(2).key)
            busyWhenOtherEnded = list.item(1).state();
    };
    runPress();
    run.temporaryFile().remove();

    EXPECT_EQ(states(), QStringList(2, itemtexts::stateDownloaded));
    EXPECT_EQ(ends, (QStringList{list.item(2).key, list.item(1).key})) << "the waiting item ends last";
    EXPECT_EQ(busyWhenOtherEnded, itemtexts::stateRetryWait);
    EXPECT_EQ(shown, QStringList{retryWaitText.arg(1).arg(2)});
    EXPECT_EQ(filesIn(save), (QStringList{"busy.bin", "other.bin"}));
}

// An answer that is not the range asked for is an error of that answer: asked again as one that
// may pass, then the item fails with the reason, never as curl's "23:Failed writing header"; no
// wrong file is placed.
TEST_F(RetryRunTest, AnswersThatAreNotTheRangeAskedFor)
{
    const QByteArray body = patternBytes(6 * 1024 * 1024);
    RangeServer::Options partForWhole, shifted, totalChanges;
    partForWhole.partToWhole = 1024;  // "bytes 0-1023/6291456" to a request without Range
    shifted.shiftsRanges = 512;
    totalChanges.laterTotalsOff = 1;
    const struct {
        const char* name;
        RangeServer::Options options;
        int segments;
    } cases[] = {
        {"a part to a request for the whole file", partForWhole, 1},
        {"a range that starts elsewhere", shifted, 4},
        {"a total that changes between answers", totalChanges, 4},
    };
    host.limits.retries = 1;
    host.limits.perSite = 4;
    for (const auto& c : cases) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        list.clear();
        shown.clear();
        host.lines.error.clear();
        RangeServer server(body, c.options);
        host.limits.segments = c.segments;
        add(QStringLiteral("f"), server.url());
        runPress();
        run.temporaryFile().remove();

        EXPECT_EQ(states(), QStringList{itemtexts::stateFailed}) << c.name;
        EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("f.bin"))) << c.name;
        EXPECT_EQ(shown, QStringList{retryWaitText.arg(1).arg(1)}) << c.name << ": asked again once";
        EXPECT_EQ(host.lines.error.value(host.lines.error.size() - 1),
                  QStringLiteral("33:服务器返回的范围与请求不符/libcurl"))
            << c.name;
        for (const QString& error : host.lines.error)
            EXPECT_FALSE(error.startsWith(QStringLiteral("23:"))) << c.name << ": " << error.toStdString();
    }
}

// A part that the server is too busy for fails as a busy answer does, and is asked again as one.
TEST_F(RetryRunTest, ABusyPartIsRetried)
{
    RangeServer::Options busy;
    busy.busyParts = true;
    RangeServer server(patternBytes(6 * 1024 * 1024), busy);
    host.limits = {1, 4, 4, 1, {}};
    add(QStringLiteral("f"), server.url());
    runPress();
    run.temporaryFile().remove();

    EXPECT_EQ(states(), QStringList{itemtexts::stateFailed});
    EXPECT_EQ(shown, QStringList{retryWaitText.arg(1).arg(1)});
    EXPECT_EQ(host.lines.error.value(host.lines.error.size() - 1),
              QStringLiteral("22:The requested URL returned error: 503/libcurl"));
}
