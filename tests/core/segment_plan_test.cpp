/*
 * Drives the plan that shares a file among several connections, without any network: the tests
 * play the connections and pass in answers, byte counts, ends and times in milliseconds. A plan is
 * first split or continued from a kept file, which gives the ranges to start. After that each part
 * asks how much it may write, reports what it wrote and reports its end, and the plan answers with
 * parts to start or stop. Ranges are half open, from the first byte up to but without the end,
 * while a ContentRange names its last byte.
 */
#include "core/fetch/SegmentPlan.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorvex;

namespace {

constexpr qint64 MiB = 1024 * 1024;
using Start = SegmentPlan::Start;
using Starts = std::vector<Start>;
using Parts = std::vector<SegmentPlan::Part>;

// The default validator is the strong one the plans below are built with, so a case that names no
// other speaks of the same file. An empty one stands for an answer without a validator.
ResponseHeaders answer(int status, std::optional<ContentRange> range = std::nullopt, QByteArray etag = "\"e\"")
{
    ResponseHeaders h;
    h.status = status;
    h.range = range;
    h.etag = std::move(etag);
    return h;
}

// A part receives its whole range, as toWrite() says it may.
void receiveAll(SegmentPlan& plan, SegmentPlan::Part part, qint64 bytes)
{
    // The plan decides how much of the offered bytes counts, so offering more than the range has
    // left is harmless: the surplus is not taken.
    plan.wrote(part, plan.toWrite(part, bytes));
}

}  // namespace

TEST(SegmentPlanTest, FirstAnswers)
{
    const struct {
        const char* name;
        ResponseHeaders answer;
        // Whether the request asked for the first range or for the whole file. The same 206 is
        // judged differently by it: an answer that covers just part of the file is expected when a
        // range was asked for, and is not the range when it was not.
        bool bounded;
        // Split needs a range that begins at byte 0, a known total beyond its end, and a strong
        // validator, since later parts must be matched to the same file. Where the length or such
        // a validator is missing the verdict is Again. A range of 0 to 999 out of 1000 is the
        // complete file, so there is nothing to split.
        FirstAnswer verdict;
    } cases[] = {
        {"the whole file", answer(200), true, FirstAnswer::Whole},
        {"an error, which curl fails", answer(503), true, FirstAnswer::Whole},
        {"an interim answer", answer(103), true, FirstAnswer::Whole},
        {"the first part of a longer file", answer(206, ContentRange{0, MiB - 1, 8 * MiB}), true, FirstAnswer::Split},
        {"the first part is all there is", answer(206, ContentRange{0, 999, 1000}), true, FirstAnswer::Whole},
        {"a part of a length not told", answer(206), true, FirstAnswer::Again},
        {"a part without a validator", answer(206, ContentRange{0, MiB - 1, 8 * MiB}, {}), true, FirstAnswer::Again},
        {"a weak validator only", answer(206, ContentRange{0, MiB - 1, 8 * MiB}, "W/\"w\""), true, FirstAnswer::Again},
        {"another part than the first", answer(206, ContentRange{10, 20, 8 * MiB}), true, FirstAnswer::NotTheRange},
        {"a part where the whole was asked for", answer(206, ContentRange{0, 9, 20}), false, FirstAnswer::NotTheRange},
        {"the whole as a part, unasked", answer(206, ContentRange{0, 19, 20}), false, FirstAnswer::Whole},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judgeFirstAnswer(c.answer, c.bounded), c.verdict) << c.name;
}

// How the ranges are shared at the start: part 1 has the first one, the others start at once.
TEST(SegmentPlanTest, HowAFileIsShared)
{
    // Missing are [0, 10), [20, 30) and [40, 50). With two connections part 1 gets the first and
    // part 2 the second; the third is not among the starts.
    Continuation holes;
    holes.etag = "\"e\"";
    holes.length = 50;
    holes.written = {{10, 20}, {30, 40}};
    // One gap of 8 MiB for four connections makes 2 MiB each, counted from where the gap begins
    // and not from the start of the file.
    Continuation oneLargeGap;
    oneLargeGap.etag = "\"e\"";
    oneLargeGap.length = 9 * MiB;
    oneLargeGap.written = {{0, MiB}};
    const struct {
        const char* name;
        qint64 length;
        int connections;
        // Puts the new plan to work, by a split or from a kept file, and returns the parts to
        // start beside part 1, which is not in the list.
        std::function<Starts(SegmentPlan&)> begin;
        std::pair<qint64, qint64> first;  // part 1's range
        // With 8 MiB on four connections a share is 2 MiB. Part 1 asked for the first MiB only, so
        // part 2 starts at 2 MiB and the stretch between stays in part 1's share for later. With 5
        // MiB on sixteen, the 4 MiB after the first range make four ranges of 1 MiB, and the other
        // connections stay unused.
        Starts starts;
    } cases[] = {
        {"a large file: part 1 keeps its share, the rest in ranges worth a request",
         8 * MiB,
         4,
         [](SegmentPlan& p) { return p.split(MiB); },
         {0, MiB},
         {{2, 2 * MiB, 4 * MiB}, {3, 4 * MiB, 6 * MiB}, {4, 6 * MiB, 8 * MiB}}},
        {"a file too small for more connections",
         3 * MiB,
         4,
         [](SegmentPlan& p) { return p.split(MiB); },
         {0, MiB},
         {}},
        {"a rest too small for every connection",
         5 * MiB,
         16,
         [](SegmentPlan& p) { return p.split(MiB); },
         {0, MiB},
         {{2, MiB, 2 * MiB}, {3, 2 * MiB, 3 * MiB}, {4, 3 * MiB, 4 * MiB}, {5, 4 * MiB, 5 * MiB}}},
        {"a kept file with holes: a connection for each missing range, as many as may go",
         50,
         2,
         [&](SegmentPlan& p) { return p.continueKept(holes); },
         {0, 10},
         {{2, 20, 30}}},
        {"a kept file missing one large range: shared out",
         9 * MiB,
         4,
         [&](SegmentPlan& p) { return p.continueKept(oneLargeGap); },
         {MiB, 3 * MiB},
         {{2, 3 * MiB, 5 * MiB}, {3, 5 * MiB, 7 * MiB}, {4, 7 * MiB, 9 * MiB}}},
    };
    for (const auto& c : cases) {
        // The zero is the limit of bytes in flight, which matters for the race further down; the
        // last argument is the second validator, left out here.
        SegmentPlan plan(c.length, c.connections, 0, "\"e\"", {});
        EXPECT_EQ(c.begin(plan), c.starts) << c.name;
        EXPECT_EQ(plan.ask(1), c.first) << c.name;
        EXPECT_FALSE(plan.whole()) << c.name;
    }
}

// What follows the end of a range: the next range, a split of the largest, a failed range taken up
// again, a stop of the others when the file changed, and the file's end.
TEST(SegmentPlanTest, WhatFollowsTheEndOfARange)
{
    // One thing that happens to a part, with what the plan must answer to it. The fields left at
    // their defaults are checked too, so an event that lists nothing demands that the plan does
    // nothing.
    struct Event {
        enum Kind { Done, Failed, OtherFile } kind;
        SegmentPlan::Part part;
        Starts starts;
        Parts stops;
        bool again = false;
        // Nothing more will come: true after the last range is in, and also when failures leave
        // nothing to go on with. The whole field of the case tells the two apart.
        bool ended = false;
        bool rangeFailed = false;
    };
    // Part numbers are not used twice: a new range gets the next number, even when it repeats a
    // failed one. In the second case parts 1 and 2 share 8 MiB. Part 1 ends and part 3 takes [1,
    // 4) MiB; when that is in, the largest range left is part 2's [4, 8), which is halved, and
    // part 4 takes [6, 8).
    const struct {
        const char* name;
        qint64 length;
        int connections;
        // Where part 1's first request ends. The rest of its share is handed out under a new
        // number when that part is done.
        qint64 firstEnd;
        std::vector<Event> events;
        bool whole;
    } cases[] = {
        {"part 1 takes the rest of its share once its first bytes are in, and the file is whole",
         3 * MiB,
         1,
         MiB,
         {{Event::Done, 1, {{2, MiB, 3 * MiB}}, {}}, {Event::Done, 2, {}, {}, false, true}},
         true},
        {"a free connection takes half of the largest range left",
         8 * MiB,
         2,
         MiB,
         {{Event::Done, 1, {{3, MiB, 4 * MiB}}, {}}, {Event::Done, 3, {{4, 4 * MiB + 2 * MiB, 8 * MiB}}, {}}},
         false},
        {"a failed range waits until another range came in, and then is asked for again",
         8 * MiB,
         2,
         MiB,
         {{Event::Done, 1, {{3, MiB, 4 * MiB}}, {}},
          {Event::Failed, 3, {}, {}, false, false, true},
          {Event::Done, 2, {{4, MiB, 4 * MiB}}, {}}},
         false},
        {"with nothing come in, the last failure ends the file",
         8 * MiB,
         2,
         MiB,
         {{Event::Failed, 2, {}, {}, false, false, true}, {Event::Failed, 1, {}, {}, false, true, true}},
         false},
        {"a part of another file stops the others, and the file is asked for again once they ended",
         8 * MiB,
         4,
         MiB,
         {{Event::OtherFile, 3, {}, {1, 2, 4}},
          {Event::Failed, 1, {}, {}},
          {Event::Failed, 2, {}, {}},
          {Event::Failed, 3, {}, {}},
          {Event::Failed, 4, {}, {}, true}},
         false},
    };
    for (const auto& c : cases) {
        SegmentPlan plan(c.length, c.connections, 0, "\"e\"", {});
        plan.split(c.firstEnd);
        for (const Event& e : c.events) {
            // Fresh for each event, so that no answer of the event before can satisfy the checks.
            SegmentPlan::Next next;
            if (e.kind == Event::OtherFile) {
                next = plan.otherFile(e.part);
            } else {
                if (e.kind == Event::Done) {
                    // The range is asked for at this moment and not taken from the start, because
                    // a split may have shortened it since.
                    const auto [from, to] = plan.ask(e.part);
                    receiveAll(plan, e.part, to - from);
                }
                // A part that another file's answer has stopped is also reported here as not done.
                // The plan holds back until the last of them has ended, and only that report
                // carries again.
                next = plan.ended(e.part, e.kind == Event::Done, 1000);
            }
            EXPECT_EQ(next.starts, e.starts) << c.name << ", part " << e.part;
            EXPECT_EQ(next.stops, e.stops) << c.name << ", part " << e.part;
            EXPECT_EQ(next.again, e.again) << c.name << ", part " << e.part;
            EXPECT_EQ(next.ended, e.ended) << c.name << ", part " << e.part;
            EXPECT_EQ(next.rangeFailed, e.rangeFailed) << c.name << ", part " << e.part;
        }
        EXPECT_EQ(plan.whole(), c.whole) << c.name;
    }
}

// Bytes are written inside the part's range only; a range shortened by a split ends the connection
// once it is in, and nothing past it counts.
TEST(SegmentPlanTest, WritesStayInsideTheirRange)
{
    SegmentPlan plan(8 * MiB, 2, 0, "\"e\"", {});
    plan.split(MiB);
    // Part 1 has to have its bytes before its end is reported as done; its first range is [0, 1)
    // MiB of a 4 MiB share.
    receiveAll(plan, 1, MiB);
    plan.ended(1, true, 0);  // part 3 takes the rest of part 1's share
    const auto [from, to] = plan.ask(3);
    ASSERT_EQ(from, MiB);
    ASSERT_EQ(to, 4 * MiB);

    // The write's offset is a place in the file, not in the part, so part 3's first byte goes to 1
    // MiB.
    SegmentPlan::Write w = plan.toWrite(3, 100);
    EXPECT_EQ(w.at, MiB);
    EXPECT_EQ(w.take, 100);
    EXPECT_FALSE(w.rangeIn);
    plan.wrote(3, w);
    // Part 3 holds 100 of its 3 MiB, so of the 4 MiB offered 3 MiB - 100 are taken.
    w = plan.toWrite(3, 4 * MiB);
    EXPECT_EQ(w.take, 3 * MiB - 100) << "no byte past the range";
    EXPECT_TRUE(w.rangeIn) << "the answer goes on past the range: the connection is cut";
    plan.wrote(3, w);
    EXPECT_EQ(plan.written(), 4 * MiB);

    // A write that failed from some offset on: the part holds what came before.
    plan.cutAt(3, 2 * MiB);
    // Part 1's first MiB stays, and part 3 is left with [1, 2) MiB. The count goes down from 4 MiB
    // to 2.
    EXPECT_EQ(plan.written(), 2 * MiB);
    const SegmentPlan::Next next = plan.ended(3, false, 0);
    EXPECT_TRUE(next.rangeFailed);
}

// A part far slower than the finished ones is raced for the rest of its range; whichever writes past
// the other first carries the range, and the other stops.
TEST(SegmentPlanTest, ASlowPartIsRaced)
{
    // Both outcomes begin the same way and part ways once the chaser is connected.
    for (const bool chaserWins : {true, false}) {
        // What may be in flight is as much as part 2 has left: its range is not split.
        SegmentPlan plan(8 * MiB, 2, 4 * MiB, "\"e\"", {});
        plan.split(4 * MiB);  // part 1 [0, 4), part 2 [4, 8)
        // The time of connecting is where a part's speed is measured from, so both parts must
        // report it before they are compared.
        plan.connected(1, 0);
        plan.connected(2, 0);
        receiveAll(plan, 1, 4 * MiB);
        plan.wrote(2, plan.toWrite(2, 1000));  // 1000 bytes in two seconds
        SegmentPlan::Next next = plan.ended(1, true, 100);
        ASSERT_TRUE(next.starts.empty()) << "part 2 is not judged before a second";
        ASSERT_TRUE(next.lookInMs.has_value());
        // Part 2 has been connected for 100 ms of the 1000 it is given, so the plan asks to be
        // called again in 900.
        EXPECT_EQ(*next.lookInMs, 900);

        // By now part 2 has 1000 bytes in two seconds, against 4 MiB in a tenth of a second for
        // part 1. Part 3 starts at the first byte part 2 lacks, while part 2 keeps running.
        next = plan.look(2000);
        ASSERT_EQ(next.starts, (Starts{{3, 4 * MiB + 1000, 8 * MiB}})) << "the rest of part 2's range";
        plan.connected(3, 2000);
        if (chaserWins) {
            SegmentPlan::Write w = plan.toWrite(3, 5000);
            // Both stand at the same offset, so the chaser's 5000 bytes take it past part 2 at
            // once. The number of the part left behind is returned with the write, and reporting
            // that write is what shortens part 2's range.
            EXPECT_EQ(w.outran, 2) << "the chaser passed the slow part";
            plan.wrote(3, w);
            EXPECT_EQ(plan.ask(2), (std::pair<qint64, qint64>{4 * MiB, 4 * MiB + 1000})) << "part 2 keeps what it has";
            // Part 2 ends as not done, yet nothing is started for it: what it lacked is the
            // chaser's now.
            EXPECT_TRUE(plan.ended(2, false, 2100).starts.empty());
            receiveAll(plan, 3, 8 * MiB);
            EXPECT_TRUE(plan.ended(3, true, 2200).ended);
        } else {
            SegmentPlan::Write w = plan.toWrite(2, 8 * MiB);
            // Nothing was outrun, since the chaser has not written yet.
            EXPECT_EQ(w.outran, 0);
            plan.wrote(2, w);
            // The bytes are skipped instead of written a second time over the same place.
            EXPECT_EQ(plan.toWrite(3, 100).skip, 100) << "the chaser writes nothing the slow part has";
            next = plan.ended(2, true, 2100);
            EXPECT_EQ(next.stops, Parts{3}) << "the slow part came in first: the chaser stops";
            EXPECT_FALSE(plan.wanted(3));
            // The stopped chaser ends as not done. That is no failure of the file, which is whole
            // without it.
            EXPECT_TRUE(plan.ended(3, false, 2200).ended);
        }
        EXPECT_TRUE(plan.whole()) << chaserWins;
    }
}

// A part's answer goes on only as the range asked for, of the file the first answer named.
TEST(SegmentPlanTest, APartsAnswer)
{
    // The split gives part 2 the range [4, 8) MiB, which an answer has to state as 4 MiB to 8 MiB
    // - 1 of 8 MiB.
    SegmentPlan plan(8 * MiB, 2, 0, "\"e\"", "Mon, 01 Jun 2026 00:00:00 GMT");
    plan.split(4 * MiB);
    const struct {
        const char* name;
        ResponseHeaders answer;
        // Start and total must both match the request. A missing validator is accepted when they
        // do, but a different one means another file, and so does a 200, which brings the file
        // from its beginning. An error goes on, as reporting it is left to curl.
        SegmentPlan::Verdict verdict;
    } cases[] = {
        {"its range", answer(206, ContentRange{4 * MiB, 8 * MiB - 1, 8 * MiB}), SegmentPlan::Verdict::GoOn},
        {"its range, no validator", answer(206, ContentRange{4 * MiB, 8 * MiB - 1, 8 * MiB}, {}),
         SegmentPlan::Verdict::GoOn},
        {"another version", answer(206, ContentRange{4 * MiB, 8 * MiB - 1, 8 * MiB}, "\"f\""),
         SegmentPlan::Verdict::OtherFile},
        {"the whole file", answer(200), SegmentPlan::Verdict::OtherFile},
        {"another start", answer(206, ContentRange{4 * MiB + 1, 8 * MiB - 1, 8 * MiB}),
         SegmentPlan::Verdict::NotTheRange},
        {"another total", answer(206, ContentRange{4 * MiB, 8 * MiB - 1, 9 * MiB}), SegmentPlan::Verdict::NotTheRange},
        {"an error, which curl fails", answer(416), SegmentPlan::Verdict::GoOn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan.judge(2, c.answer), c.verdict) << c.name;
}
