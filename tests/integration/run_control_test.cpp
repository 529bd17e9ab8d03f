/*
 * Runs downloads against a local nginx and checks what the run reports of itself and what can be
 * changed while it goes. Each test fills the list, hooks in through a Heard observer or the rig's
 * event callbacks, starts the run with runPress() and then compares run.status(), the items'
 * results, the list's state texts and the files on disk. Stops, restarts and additions are made
 * from inside onStep, so they land while items are really on their way. The list counts from 1,
 * the run's item vector from 0.
 */
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RunRig.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "core/list/ItemTexts.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {

// What the run told its observers, in order.
class Heard : public RunObserver {
public:
    // Registered for exactly the lifetime of this object, so the run has to outlive it, and
    // nothing told before construction is recorded.
    explicit Heard(DownloadRun& run) : run_(run) { run_.addObserver(this); }
    ~Heard() override { run_.removeObserver(this); }

    void runChanged(const RunStatus& run) override { runs.push_back(run); }
    void itemChanged(const ItemStatus& item) override { items.push_back(item); }
    void runEnded(const RunStatus& run, bool stoppedByUser) override { ends.emplace_back(run, stoppedByUser); }

    // The steps one item went through, each once as it was entered.
    std::vector<Step> stepsOf(const QString& key) const
    {
        // Only neighbours are folded together: Probing, Transferring, Transferring, Storing gives
        // Probing, Transferring, Storing, while a step entered again later would show up a second
        // time.
        std::vector<Step> steps;
        for (const ItemStatus& item : items) {
            if (item.key == key && (steps.empty() || steps.back() != item.step))
                steps.push_back(item.step);
        }
        return steps;
    }

    // Kept by value, so each entry stays as it was told even after the run has moved on.
    std::vector<RunStatus> runs;
    std::vector<ItemStatus> items;
    std::vector<std::pair<RunStatus, bool>> ends;

private:
    DownloadRun& run_;
};

class RunControlTest : public ::testing::Test, protected RunRig<> {
protected:
    // A failed assertion here keeps the test body from running, so no test goes on without its
    // server.
    void SetUp() override { ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString(); }
    QString keyOf(int index) const { return list.item(index).key; }
    // Waits until the run is through, whoever started it.
    void awaitEnd()
    {
        // Both conditions are needed: a run that is no longer active may still have items running.
        // It serves runs started by restart(), which do not go through runPress().
        Wait(nullptr).stopWhen([this] { return !run.status().active && run.status().running == 0; }).exec();
    }

    NginxServer nginx;
};

}  // namespace

// The run and each item tell of themselves in numbers: steps as they are entered, and at the end
// each item's own result, with the cause as a code.
TEST_F(RunControlTest, EachItemEndsWithItsOwnResult)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "bytes"));
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/a.zip")), QStringLiteral("zip"));
    add(QStringLiteral("gone"), nginx.url(QStringLiteral("/gone.zip")), QStringLiteral("zip"));
    add(QStringLiteral("mail"), QStringLiteral("mailto:a@b"));
    // Created before the run starts, since the first status heard must be the active one.
    Heard heard(run);
    runPress();

    const RunStatus end = run.status();
    EXPECT_FALSE(end.active);
    EXPECT_EQ(end.running, 0);
    EXPECT_EQ(end.done, 1);
    EXPECT_EQ(end.failed, 2);
    EXPECT_EQ(end.notDone, 0);
    EXPECT_EQ(end.total, 3);
    // The five bytes of "bytes" from a.zip; the 404 answer and the mailto address, which is no
    // download, add nothing.
    EXPECT_EQ(end.bytesIn, 5);
    ASSERT_FALSE(heard.runs.empty());
    EXPECT_TRUE(heard.runs.front().active) << "told at the start";
    ASSERT_EQ(heard.ends.size(), 1u);
    EXPECT_FALSE(heard.ends[0].second) << "not stopped by the user";

    EXPECT_EQ(heard.stepsOf(keyOf(1)), (std::vector<Step>{Step::Probing, Step::Naming, Step::Claiming,
                                                          Step::Transferring, Step::Storing, Step::Placing, Step::Done}));
    const std::vector<ItemStatus> items = run.items();
    ASSERT_EQ(items.size(), 3u);
    const struct {
        QString state;
        Reason reason;
        int code, httpStatus;
        QString text;
        bool target;
    } expected[] = {
        {itemtexts::stateDownloaded, Reason::None, 0, 200, {}, true},
        {itemtexts::stateFailed, Reason::NotFound, 22, 404,
         QStringLiteral("22:The requested URL returned error: 404/libcurl"), true},
        {itemtexts::stateFailed, Reason::BadAddress, 0, 0, {}, false},
    };
    // items[i] belongs to list row i + 1. The 404 item has a target although it failed, whereas
    // the mailto item fails without ever getting one.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(items[i].key, keyOf(i + 1)) << "in list order";
        ASSERT_TRUE(items[i].result.has_value());
        const ItemResult& r = *items[i].result;
        EXPECT_EQ(r.state, expected[i].state);
        EXPECT_EQ(r.reason, expected[i].reason);
        EXPECT_EQ(r.code, expected[i].code);
        EXPECT_EQ(r.httpStatus, expected[i].httpStatus);
        EXPECT_EQ(r.text, expected[i].text);
        EXPECT_EQ(!r.target.isEmpty(), expected[i].target) << r.target.toStdString();
        EXPECT_EQ(run.itemStatus(items[i].key)->result->state, r.state);
    }
    EXPECT_EQ(items[0].result->target, save + QStringLiteral("a.zip"));
    EXPECT_EQ(items[0].bytes, 5);
    EXPECT_EQ(items[0].length, 5);
    EXPECT_EQ(items[0].attempts, 1);
}

// One item stopped keeps its bytes as a stopped run keeps them, while the run goes on; put back, it
// continues from them.
TEST_F(RunControlTest, OneItemStoppedAndRestarted)
{
    const QByteArray body = patternBytes(48000);  // three seconds at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), body));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("quick.bin"), "quick"));
    host.limits.items = 2;
    add(QStringLiteral("slow"), nginx.url(QStringLiteral("/slow/slow.bin")), QStringLiteral("bin"));
    add(QStringLiteral("quick"), nginx.url(QStringLiteral("/quick.bin")), QStringLiteral("bin"));
    const QString slow = keyOf(1);
    bool stopped = false;
    events.onStep = [&](const ItemStatus& item) {
        // Waits for the first bytes, so that there is something to keep, and stops only once:
        // after stop() has returned true the flag blocks further calls.
        if (item.key == slow && item.bytes > 0 && !stopped)
            stopped = run.stop(slow);
    };
    runPress();

    ASSERT_TRUE(stopped);
    EXPECT_FALSE(run.stop(slow)) << "an item that ended is not the run's to stop";
    EXPECT_EQ(states(), (QStringList{itemtexts::stateFailed, itemtexts::stateDownloaded}));
    // A copy, because the restart below gives the item a new result. A stopped item shows the same
    // state text as a failed one; the step and the reason tell them apart.
    const ItemStatus ended = *run.itemStatus(slow);
    EXPECT_EQ(ended.step, Step::Stopped);
    EXPECT_EQ(ended.result->reason, Reason::Stopped);
    ASSERT_TRUE(ended.result->keptShare.has_value());
    EXPECT_EQ(list.item(1).size(), itemtexts::sizeKept.arg(*ended.result->keptShare));
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("全部文件下载完毕！")) << "the run was not stopped";

    events.onStep = nullptr;
    // restart() starts the run by itself, so the end is awaited rather than pressed for.
    EXPECT_TRUE(run.restart(slow)) << "a run is started for it";
    awaitEnd();
    EXPECT_EQ(states(), (QStringList{itemtexts::stateDownloaded, itemtexts::stateDownloaded}));
    EXPECT_EQ(readFile(save + QStringLiteral("slow.bin")), body);
    // One log line per request, beginning with the HTTP status: the first is the stopped transfer,
    // the second must be 206, partial content. Together with the body comparison this shows that
    // the rest was joined correctly to the kept bytes.
    const QStringList asked = nginx.accessLog().split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("slow.bin"));
    ASSERT_EQ(asked.size(), 2) << nginx.accessLog().toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("206 "))) << "the rest only: " << asked[1].toStdString();
}

// Checked items the list gains during a run join it, at once when it is told; a waiting item can be
// stopped before it starts, and the count of items at once can grow during the run.
TEST_F(RunControlTest, ItemsJoinARunAndTheCountGrows)
{
    // All four files exist before the run, even 2.bin and 3.bin, whose items are added only later.
    // held.bin is never created, as its item must not be fetched. At the slow rate, 48000 bytes in
    // three seconds, 20000 bytes take about 1.25 s, long enough to overlap.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(nginx.addFile(QStringLiteral("%1.bin").arg(i), patternBytes(20000)));
    add(QStringLiteral("0"), nginx.url(QStringLiteral("/slow/0.bin")), QStringLiteral("bin"));
    add(QStringLiteral("1"), nginx.url(QStringLiteral("/slow/1.bin")), QStringLiteral("bin"));
    add(QStringLiteral("held"), nginx.url(QStringLiteral("/slow/held.bin")), QStringLiteral("bin"));
    int mostAtOnce = 0;
    bool joined = false;
    events.onStep = [&](const ItemStatus& item) {
        mostAtOnce = std::max(mostAtOnce, run.status().running);
        if (item.key != keyOf(1) || item.step != Step::Transferring || joined)
            return;
        // Set before the calls below, so that a step told from within them cannot enter this block
        // again.
        joined = true;
        EXPECT_TRUE(run.stop(keyOf(3))) << "a waiting item";
        const int added = add(QStringLiteral("2"), nginx.url(QStringLiteral("/slow/2.bin")), QStringLiteral("bin"));
        EXPECT_TRUE(run.restart(list.item(added).key));
        // No restart() for this one: it joins merely by being checked in the list, unlike the item
        // before it.
        add(QStringLiteral("3"), nginx.url(QStringLiteral("/slow/3.bin")), QStringLiteral("bin"));
        run.setItemsAtOnce(4);
    };
    runPress();

    EXPECT_TRUE(joined);
    // The held item keeps an empty state, since it never began; stopping it also unchecks it, and
    // the reason is found only in the run's own status.
    EXPECT_EQ(states(), (QStringList{itemtexts::stateDownloaded, itemtexts::stateDownloaded, QString(),
                                     itemtexts::stateDownloaded, itemtexts::stateDownloaded}));
    EXPECT_FALSE(list.item(3).checked);
    EXPECT_EQ(run.itemStatus(keyOf(3))->result->reason, Reason::Stopped);
    // Four items can overlap once the limit is 4; three are enough to prove that it grew and that
    // added items did not wait for the first two to finish.
    EXPECT_GE(mostAtOnce, 3) << "the items added went at once";
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("held.bin")));
}
