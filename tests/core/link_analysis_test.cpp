/*
 * Runs link analyses against servers on the loopback address and checks what they leave behind:
 * item columns, window labels and bar, the Activity flags and the text log. The fixture ties one
 * LinkAnalysis to a list, an Activity and a recording host; a test adds items, runs a batch or a
 * single check, then reads the results back from those same objects. Ordinary files and redirects
 * come from nginx, while scripted servers supply the odd cases: no length, endless redirects, no
 * answer. Settings have to be written before a run, because a batch reads them once.
 */
#include "NginxServer.h"
#include "QtPrint.h"
#include "ScriptedFtpServer.h"
#include "ScriptedServer.h"
#include "core/base/Activity.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/probe/LinkAnalysis.h"
#include "core/settings/Settings.h"
#include "core/store/ItemHeaders.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>

using namespace quorvex;
using test::ScriptedServer;
using namespace std::chrono_literals;

namespace {
// The window's labels and bar as an analysis leaves them, with every value the bar took.
struct RecordingHost : AnalysisHost {
    QString label3, label4, label5, label10;
    // Starts at -1 so that a maximum nobody set can be told from one set to 0.
    int maximum = -1;
    // The whole history is kept, not just the last value, so that tests can check the order of the
    // steps and the return to 0.
    QList<int> values;
    QStringList statusLines;
    // Runs inside the analysis's own call, which lets a test act in the middle of a run, for
    // instance to stop it at a given item. Empty by default, hence the test before the call.
    std::function<void(const QString&)> onStatus;

    void setProgressCaption(const QString& t) override { label3 = t; }
    void setStateCaption(const QString& t) override { label4 = t; }
    void setStatusLine(const QString& t) override
    {
        // The line is recorded before the hook runs, so the hook finds label5 and statusLines
        // already up to date.
        label5 = t;
        statusLines << t;
        if (onStatus)
            onStatus(t);
    }
    void setSizeLine(const QString& t) override { label10 = t; }
    void setProgressMaximum(qint64 m) override { maximum = int(m); }
    void setProgressValue(qint64 v) override { values << int(v); }
};

// The names given to add() matter: several tests use the same address more than once, and the name
// is what keeps those items' keys apart.
class LinkAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so a server that did not
        // start gives one clear failure instead of many misleading ones.
        ASSERT_TRUE(nginx.isRunning());
        // The size behind the expected texts: 2048 bytes are 2.048 thousand, shown as "2.05" by a
        // batch and "2.05KB" by a single check.
        ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
        // A generous limit for slow machines; the tests that leave servers silent under parallel
        // probes set a shorter one.
        analysis.setTimeout(30s);
        // Collects names in the order the items end, which need not be list order. A test that
        // sets its own onItemEnd replaces this one and has to fill ended itself if it wants it.
        analysis.onItemEnd = [this](int index, const QString&) { ended << list.item(index).linkName; };
    }
    // Returns the 1-based index that the other list calls take. The key is address plus name, and
    // the list answers a repeated key with 0, so a pair of both must not be added twice in one
    // test.
    int add(const QString& name, const QString& url, bool checked = true, const QString& type = {})
    {
        const int i = list.add(url + name, name, url, type);
        list.setChecked(i, checked);
        return i;
    }
    const DownloadItem& item(int i) const { return list.item(i); }

    // Members are built in this order and destroyed in reverse, so the host, list and activity
    // exist before the analysis that is given them, and outlive it.
    test::NginxServer nginx;
    DownloadList list;
    Activity activity;
    RecordingHost host;
    LinkAnalysis analysis{host, list, activity};
    QStringList ended;
};
}  // namespace

TEST(LinkAnalysisTexts, SizeAndTooltip)
{
    // Bytes are divided by 1000, not 1024, rounded to two decimals and grouped by thousands:
    // 1234567 gives 1234.567, so "1,234.57". The flag adds the KB suffix.
    EXPECT_EQ(analysedSize(1234567, false), QStringLiteral("1,234.57"));
    EXPECT_EQ(analysedSize(2048, true), QStringLiteral("2.05KB"));
    EXPECT_EQ(analysedSize(5368709120, false), QStringLiteral("5,368,709.12"));
    // 0.999 rounds up over the whole number, so the carry has to reach the digits before the
    // point.
    EXPECT_EQ(analysedSize(999, false), QStringLiteral("1.00"));
    // Exact to the last byte, halves rounded up, whatever a double could hold.
    EXPECT_EQ(analysedSize(15, false), QStringLiteral("0.02"));
    // This is 2^53 + 1, the first whole number a double cannot represent. Divided by 1000 it is
    // 9007199254740.993, so the decimals are 99.
    EXPECT_EQ(analysedSize(9007199254740993, false), QStringLiteral("9,007,199,254,740.99"));
    // The largest qint64: adding a rounding amount to it before the division would overflow.
    EXPECT_EQ(analysedSize(9223372036854775807, true), QStringLiteral("9,223,372,036,854,775.81KB"));

    // The two flags tell the states apart: both false is an analysis under way, both true a
    // transfer run, and a default Activity is neither.
    Activity analysing{false, false};
    Activity downloading{true, true};
    Activity idle;
    // A transfer's tip carries the percentage without padding zeros, 25 for 5 of 20, and with
    // seven significant digits at 1 of 3. A maximum of 0 has to give 0 %, not a division by zero.
    // The analysis tip has no percentage, and an idle window has no tip.
    const struct {
        const Activity& activity;
        int value, maximum;
        const char* tip;
    } cases[] = {
        {analysing, 3, 11, "3/11 网页文件大小分析：点击=>停止"},
        {downloading, 5, 20, "5/20/25 %"},
        {downloading, 1, 3, "1/3/33.33333 %"},
        {downloading, 0, 0, "0/0/0 %"},
        {idle, 5, 20, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressToolTip(c.activity, c.value, c.maximum), QString::fromUtf8(c.tip)) << c.tip;
}

TEST_F(LinkAnalysisTest, BatchWritesEachCheckedItem)
{
    // A reply with no Content-Length: the address exists but its size cannot be told.
    ScriptedServer noLength({"HTTP/1.0 200 OK\r\n\r\n"});
    const QString port = QString::number(nginx.port());
    // The items are numbered 1 to 9 in the order of these calls, and the checks below use those
    // numbers.
    add("unchecked", nginx.url("/a.zip"), false);
    add("mail", "mailto:x");
    add("redirected", nginx.url("/redirect/a.zip"), true, "zzz");
    add("missing", nginx.url("/missing.zip"));
    add("page", noLength.url("/page"));
    add("typed page", noLength.url("/typed"), true, "asp");
    // A scheme in capitals still has to be recognised as http and probed.
    add("capitals", "HTTP://127.0.0.1:" + port + "/a.zip");
    add("fragment", nginx.url("/a.zip#part"));
    add("file", "file:///c:/a.txt");

    // Returns when the batch is over, so the results can be read straight away.
    EXPECT_TRUE(analysis.analyseAll());

    EXPECT_EQ(item(1).size(), QString()) << "an unchecked item is never connected";
    // A scheme that is not probed still gets a size text, unlike the unchecked item, whose column
    // stays empty.
    EXPECT_EQ(item(2).size(), itemtexts::sizeUnknown);
    EXPECT_EQ(item(3).url(), nginx.url("/a.zip"));
    // The type given was "zzz"; after a redirect it is taken from the new address. Compare item 6,
    // which is not redirected and keeps its "asp".
    EXPECT_EQ(item(3).fileType(), QStringLiteral("zip"));
    EXPECT_EQ(item(3).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(4).size(), itemtexts::sizeMissing);
    EXPECT_EQ(item(5).size(), itemtexts::sizeExistsUnknown);
    EXPECT_EQ(item(5).fileType(), QStringLiteral("htm")) << "a page without a type";
    EXPECT_EQ(item(6).fileType(), QStringLiteral("asp")) << "a type already there stays";
    EXPECT_EQ(item(7).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(8).url(), nginx.url("/a.zip")) << "the fragment is cut off before probing";
    EXPECT_EQ(item(8).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(9).size(), itemtexts::sizeUnknown);
    // Items with an unprobed scheme are reported as ended too; the unchecked one is missing from
    // this list.
    EXPECT_EQ(ended,
              (QStringList{"mail", "redirected", "missing", "page", "typed page", "capitals", "fragment", "file"}));

    // One more than the nine items, so the bar is not yet full when the last item is done.
    EXPECT_EQ(host.maximum, 10);
    // The bar moves one step for each item, the unchecked one included, and drops back to 0 at the
    // end.
    EXPECT_EQ(host.values, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    // The captions are back at their resting text and the status and size lines are empty once the
    // batch is over.
    EXPECT_EQ(host.label3, QStringLiteral("下载进度："));
    EXPECT_EQ(host.label4, QStringLiteral("下载状态："));
    EXPECT_EQ(host.label5, QString());
    EXPECT_EQ(host.label10, QString());
    EXPECT_TRUE(host.statusLines.contains("redirected(" + nginx.url("/redirect/a.zip") + ")"));
    // True is the resting state of this flag; left at false, it would make the next analysis be
    // refused as if one were still going.
    EXPECT_TRUE(activity.stopAnalysis);

    const QString& log = analysis.analysisLog();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Quorvex 分析网页：\r\n("))) << log.toStdString();
    // The redirected item has two headings, one for the address it started with and one for the
    // address it was sent to.
    for (const QString& heading :
         {"redirected(" + nginx.url("/redirect/a.zip") + ")", "redirected(" + nginx.url("/a.zip") + ")",
          "missing(" + nginx.url("/missing.zip") + ")"})
        EXPECT_TRUE(log.contains(QStringLiteral("\r\n\r\n分析网址：") + heading + QStringLiteral("\r\n\r\n")))
            << heading.toStdString() << " in " << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("HTTP/1.1 302 Moved Temporarily\r\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("HTTP/1.1 404 Not Found\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("mailto"))) << "other schemes are not probed";
}

TEST_F(LinkAnalysisTest, RedirectLoopEndsAfterTwentyHops)
{
    // The same reply answers any request, so /start.htm leads to /loop.htm and that one to itself,
    // without end.
    ScriptedServer loop({"HTTP/1.1 302 Found\r\nLocation: /loop.htm\r\n\r\n"});
    add("loop", loop.url("/start.htm"));
    add("after", nginx.url("/a.zip"));
    analysis.analyseAll();
    // The first request is not a redirect, so following redirectLimit of them makes one request
    // more than the limit.
    EXPECT_EQ(loop.requests(), LinkAnalysis::redirectLimit + 1);
    EXPECT_EQ(item(1).url(), loop.url("/loop.htm")) << "a relative Location is resolved against the address";
    // Running into the limit is written like a missing file, yet the item keeps the last address
    // it was led to.
    EXPECT_EQ(item(1).size(), itemtexts::sizeMissing);
    EXPECT_EQ(item(2).size(), QStringLiteral("2.05")) << "the batch goes on";
}

TEST_F(LinkAnalysisTest, RelativeRedirectsResolveAgainstTheAddress)
{
    const QString nginxHost = QStringLiteral("127.0.0.1:%1").arg(nginx.port());
    // A Location that begins with two slashes keeps the scheme but replaces host and path, so this
    // item ends at nginx.
    ScriptedServer otherHost({"HTTP/1.1 302 Found\r\nLocation: //" + nginxHost.toUtf8() + "/a.zip\r\n\r\n"});
    // A Location that is just a query keeps the path. The server gives the same redirect for the
    // new address as well, which resolves to itself, so only the address is checked below and not
    // a size.
    ScriptedServer query({"HTTP/1.1 302 Found\r\nLocation: ?x=1\r\n\r\n"});
    add("other host", otherHost.url("/d/start.htm"));
    add("query", query.url("/toquery"));
    analysis.analyseAll();
    EXPECT_EQ(item(1).url(), nginx.url("/a.zip"));
    EXPECT_EQ(item(1).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(2).url(), query.url("/toquery?x=1"));
}

TEST_F(LinkAnalysisTest, SettingsAreReadOnceForAWholeBatch)
{
    test::ScriptedFtpServer ftp(QByteArray(12345, 'x'), {});
    settings::write(keys::ftpAnonymousPassword, QStringLiteral("first@quorvex.invalid"));
    add("one", ftp.url("/one.bin"));
    add("two", ftp.url("/two.bin"));
    // Changes the password as soon as the first item has ended. If the settings were read per
    // item, the second login would send the later one.
    analysis.onItemEnd = [](int, const QString&) {
        settings::write(keys::ftpAnonymousPassword, QStringLiteral("later@quorvex.invalid"));
    };
    analysis.analyseAll();
    // 12345 bytes are 12.345 thousand, and the half is rounded up to 12.35.
    EXPECT_EQ(item(1).size(), QStringLiteral("12.35"));
    EXPECT_EQ(item(2).size(), QStringLiteral("12.35"));
    // Two logins, one per item, both with the password that was set when the batch began.
    EXPECT_EQ(ftp.commands().count("PASS first@quorvex.invalid"), 2)
        << QByteArrayList(ftp.commands()).join('|').toStdString();
}

TEST_F(LinkAnalysisTest, StopEndsTheCurrentItemAndTheBatch)
{
    // Takes the request and leaves it unanswered, so the item would wait for the timeout if stop()
    // did not end it.
    ScriptedServer silent({}, ScriptedServer::Then::Stall);
    add("first", nginx.url("/a.zip"));
    add("silent", silent.url("/x.zip"));
    add("later", nginx.url("/a.zip"));
    // Status lines read name(address), so this matches the moment the second item is taken up.
    // stop() is thus called from within the analysis itself.
    host.onStatus = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("silent(")))
            analysis.stop();
    };
    analysis.analyseAll();
    EXPECT_EQ(item(1).size(), QStringLiteral("2.05"));
    // The item being probed when the stop came is marked missing and still reported as ended; the
    // ones after it are neither.
    EXPECT_EQ(item(2).size(), itemtexts::sizeMissing);
    EXPECT_EQ(item(3).size(), QString()) << "later items stay untouched";
    EXPECT_EQ(ended, (QStringList{"first", "silent"}));
    EXPECT_TRUE(activity.stopAnalysis);
    // A stopped batch clears the bar just as a finished one does.
    EXPECT_EQ(host.values.last(), 0);
}

TEST_F(LinkAnalysisTest, RefusedWhileARunOrAnotherAnalysisIsGoing)
{
    add("a", nginx.url("/a.zip"));
    // The first pair of flags stands for a transfer run, the second for another analysis. The
    // refusal has to come before anything is touched, so neither the items nor the bar may show a
    // trace.
    for (const Activity busy : {Activity{true, true}, Activity{false, false}}) {
        activity = busy;
        EXPECT_FALSE(analysis.analyseAll());
        EXPECT_EQ(item(1).size(), QString());
        EXPECT_TRUE(host.values.isEmpty());
    }
}

TEST_F(LinkAnalysisTest, BatchOverAListWithoutCheckedItemsOnlyMovesTheBar)
{
    add("a", nginx.url("/a.zip"), false);
    add("b", nginx.url("/b.zip"), false);
    analysis.analyseAll();
    // Two items give 0, 1, 2 and then the reset, though nothing was probed. The log still gets its
    // title line.
    EXPECT_EQ(host.values, (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(item(1).size(), QString());
    EXPECT_TRUE(analysis.analysisLog().startsWith(QStringLiteral("Quorvex 分析网页：")));

    list.clear();
    host.values.clear();
    // True although there was nothing to do: false is kept for a refusal. The bar is not even set
    // to 0.
    EXPECT_TRUE(analysis.analyseAll());
    EXPECT_TRUE(host.values.isEmpty()) << "an empty list: nothing happens";
}

TEST_F(LinkAnalysisTest, SingleVerification)
{
    const int plain = add("plain", nginx.url("/a.zip"));
    const int redirected = add("redirected", nginx.url("/redirect/a.zip#x"));
    const int unchecked = add("unchecked", nginx.url("/missing.zip#part"), false);

    analysis.验证链接文件大小(plain);
    // A single check writes the unit into the column, where a batch writes the bare number "2.05".
    EXPECT_EQ(item(plain).size(), QStringLiteral("2.05KB"));
    EXPECT_EQ(host.label4, QStringLiteral("下载状态："));
    EXPECT_TRUE(activity.stopAnalysis);

    analysis.验证链接文件大小(redirected);
    EXPECT_EQ(item(redirected).url(), nginx.url("/a.zip"));
    EXPECT_EQ(item(redirected).size(), QStringLiteral("2.05KB"));
    const QString& log = analysis.analysisLog();
    // A batch keeps both headings of a redirected item; here the log holds just the last hop's,
    // with the address that hop went to.
    EXPECT_EQ(log.count(QStringLiteral("分析网址：")), 1) << "each hop starts the log anew: " << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("分析网址：redirected(") + nginx.url("/a.zip") + ")"));
    EXPECT_TRUE(ended.isEmpty()) << "single verification reports nothing per item";

    // The mark is looked at after the fragment has been cut, so the address changes although no
    // probe follows: the size stays empty and the log has no heading.
    analysis.验证链接文件大小(unchecked);
    EXPECT_EQ(item(unchecked).url(), nginx.url("/missing.zip")) << "the fragment goes even when unchecked";
    EXPECT_EQ(item(unchecked).size(), QString());
    EXPECT_EQ(analysis.analysisLog().count(QStringLiteral("分析网址：")), 0);

    ScriptedServer loop({"HTTP/1.1 302 Found\r\nLocation: loop.htm\r\n\r\n"});
    const int looping = add("loop", loop.url("/d/start.htm"));
    analysis.验证链接文件大小(looping);
    EXPECT_EQ(item(looping).url(), loop.url("/d/loop.htm"));
    EXPECT_EQ(item(looping).size(), itemtexts::sizeMissing);
    EXPECT_EQ(loop.requests(), LinkAnalysis::redirectLimit + 1);
}

TEST_F(LinkAnalysisTest, ItemsAtOnceKeepTheLogInListOrder)
{
    // The first item's server holds its answer until the four items after it have ended: only
    // probes that wait side by side get there.
    settings::write(keys::itemsAtOnce, QStringLiteral("4"));
    // Limits the damage if the probes do not run side by side: the slow item would then time out
    // after 5 seconds and end first.
    analysis.setTimeout(5s);
    // A plain socket server, because the test itself decides when the answer is sent. Port 0 below
    // lets the system pick a free one.
    QTcpServer held;
    ASSERT_TRUE(held.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> waiting;
    // This slot runs while analyseAll() has not yet returned, so that call has to keep processing
    // events on this thread.
    QObject::connect(&held, &QTcpServer::newConnection, &held, [&] { waiting << held.nextPendingConnection(); });
    const QString slowUrl = QStringLiteral("http://127.0.0.1:%1/slow.bin").arg(held.serverPort());
    add("slow", slowUrl);
    add("redirected", nginx.url("/redirect/a.zip"));
    add("unchecked", nginx.url("/a.zip"), false);
    add("missing", nginx.url("/missing.zip"));
    add("plain", nginx.url("/a.zip"));
    add("after", nginx.url("/a.zip"));
    analysis.onItemEnd = [&](int index, const QString&) {
        ended << list.item(index).linkName;
        // The four are redirected, missing, plain and after; the unchecked item is not reported.
        // When slow ends in turn the size is 5, so the answer goes out just once.
        if (ended.size() == 4) {
            for (QTcpSocket* s : waiting)
                s->write("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n");
        }
    };

    EXPECT_TRUE(analysis.analyseAll());

    ASSERT_EQ(ended.size(), 5);
    EXPECT_EQ(ended.last(), QStringLiteral("slow")) << "each item is reported as it ends";
    QStringList first = ended.mid(0, 4);
    // The order in which these four end depends on timing, so they are sorted before the
    // comparison.
    first.sort();
    EXPECT_EQ(first, (QStringList{"after", "missing", "plain", "redirected"}));
    EXPECT_EQ(item(1).size(), QStringLiteral("0.01"));
    EXPECT_EQ(item(2).url(), nginx.url("/a.zip"));
    EXPECT_EQ(item(2).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(3).size(), QString());
    EXPECT_EQ(item(4).size(), itemtexts::sizeMissing);
    EXPECT_EQ(item(6).size(), QStringLiteral("2.05"));

    // Each item's lines stay together: its headings, then its replies, before the next item's.
    const QString& log = analysis.analysisLog();
    const QString heading = QStringLiteral("\r\n\r\n分析网址：");
    // Listed in list order, although slow ended last: the log must not follow the order of the
    // answers.
    const QString marks[] = {
        heading + "slow(" + slowUrl + ")",
        QStringLiteral("Content-Length: 10\r\n"),
        heading + "redirected(" + nginx.url("/redirect/a.zip") + ")",
        QStringLiteral("HTTP/1.1 302 Moved Temporarily\r\n"),
        heading + "redirected(" + nginx.url("/a.zip") + ")",
        heading + "missing(" + nginx.url("/missing.zip") + ")",
        QStringLiteral("HTTP/1.1 404 Not Found\r\n"),
        heading + "plain(" + nginx.url("/a.zip") + ")",
        heading + "after(" + nginx.url("/a.zip") + ")",
    };
    qsizetype at = 0;
    for (const QString& mark : marks) {
        // Searching on from the end of the previous mark proves the order of the marks and not
        // merely their presence.
        const qsizetype found = log.indexOf(mark, at);
        ASSERT_GE(found, 0) << mark.toStdString() << " after offset " << at << " in " << log.toStdString();
        at = found + mark.size();
    }
    // Five checked items, plus a second heading for the redirect.
    EXPECT_EQ(log.count(heading), 6);

    EXPECT_EQ(host.values.first(), 0);
    EXPECT_EQ(host.values.last(), 0);
    // Cuts off the opening 0 and the closing reset, which would break the rising order. Equal
    // neighbours are allowed.
    const QList<int> during = host.values.mid(1, host.values.size() - 2);
    EXPECT_TRUE(std::is_sorted(during.begin(), during.end())) << "the bar only moves on";
    EXPECT_EQ(during.last(), 6);
    EXPECT_EQ(host.label4, QStringLiteral("下载状态："));
    EXPECT_EQ(host.label10, QString());
    EXPECT_TRUE(activity.stopAnalysis);
}

TEST_F(LinkAnalysisTest, StopEndsEveryProbeAtOnce)
{
    // Three slots for four items, so the silent ones fill them all and "later" has to wait for a
    // free one.
    settings::write(keys::itemsAtOnce, QStringLiteral("3"));
    analysis.setTimeout(3s);
    ScriptedServer silent({}, ScriptedServer::Then::Stall);
    for (const char* name : {"s1", "s2", "s3"})
        add(name, silent.url(QStringLiteral("/%1.zip").arg(name)));
    add("later", nginx.url("/a.zip"));
    QStringList pendingAtStop;
    QObject::connect(&silent, &ScriptedServer::requested, &silent, [&] {
        // Waits for the third request. Probes run one after another would reach it only after the
        // first had timed out, and its size would then no longer be empty.
        if (silent.requests() != 3)
            return;
        for (int i = 1; i <= 3; ++i)
            pendingAtStop << item(i).size();
        analysis.stop();
    });

    analysis.analyseAll();

    EXPECT_EQ(pendingAtStop, QStringList({QString(), QString(), QString()})) << "three probes wait at once";
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(item(i).size(), itemtexts::sizeMissing) << i;
    EXPECT_EQ(item(4).size(), QString()) << "later items stay untouched";
    // The stop ends all three together, so their order is not fixed.
    ended.sort();
    EXPECT_EQ(ended, (QStringList{"s1", "s2", "s3"}));
    EXPECT_EQ(silent.requests(), 3);
    EXPECT_TRUE(activity.stopAnalysis);
    EXPECT_EQ(host.values.last(), 0);
    EXPECT_EQ(analysis.analysisLog().count(QStringLiteral("分析网址：")), 3);
}

// The check before a transfer sends the item's own request lines, its Cookie in place of any other,
// to the item's own host only: a redirect to another host gets none of them.
TEST_F(LinkAnalysisTest, TheCheckOfOneItemSendsItsOwnHeadersToItsOwnHost)
{
    QHash<QString, QString> addressOf;  // each item's own address, by its key
    // Asked with the item's key and the address about to be probed. The key ends in the item's
    // name, which is how the "bare" case is picked out and given no lines.
    analysis.ownHeaders = [&addressOf](const QString& key, const QString& url) -> QList<QByteArray> {
        if (key.endsWith(QLatin1String("bare")))
            return {};
        store::ItemExtras own;
        // The item's own address goes in next to the requested one, so that requestHeaderLines()
        // can compare their hosts.
        own.url = addressOf.value(key);
        own.headers = {QStringLiteral("Cookie: login=yes"), QStringLiteral("X-Helper: yes")};
        return store::requestHeaderLines(own, url);
    };
    const QString elsewhere = QStringLiteral("http://localhost:%1/needs-cookie/a.zip").arg(nginx.port());
    // The same cookie-guarded file three times: its size is found with the cookie, while without
    // it, or after leaving the host, the file counts as missing.
    const struct {
        const char* name;
        QString url;
        QString size;
    } cases[] = {
        {"own", nginx.url("/needs-cookie/a.zip"), QStringLiteral("2.05KB")},
        {"bare", nginx.url("/needs-cookie/a.zip"), itemtexts::sizeMissing},
        {"redirected", nginx.url("/to?to=" + elsewhere), itemtexts::sizeMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = add(QString::fromLatin1(c.name), c.url);
        // Has to be stored before the check starts, since ownHeaders looks it up during the probe.
        addressOf.insert(item(index).key, c.url);
        analysis.验证链接文件大小(index);
        EXPECT_EQ(item(index).size(), c.size) << analysis.analysisLog().toStdString();
    }
}
