/*
 * Checks how a speed limit is applied: which rate is in force at a time of day and when that
 * changes, how bytes taken turn into waiting time, and how the share that transfers draw on joins
 * the two. The tests mostly hand in the time themselves, as a local date and time, a steady time
 * point or a clock callback, so the expected waits are exact numbers. Waits that cross a change of
 * summer time need a known zone, which the fixture sets for as long as a test runs. The last test
 * covers the text forms of rates and hours.
 */
#include "QtPrint.h"
#include "TestHome.h"
#include "core/download/SpeedLimit.h"
#include "core/fetch/SpeedShare.h"

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
// In milliseconds, the unit of QDateTime::msecsTo, which the expected waits are compared with.
constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;

// Makes a limit that is bound to its hours. A start later than the end means the hours run across
// midnight, and the same hour twice means the whole day.
SpeedLimit hours(int fromHour, int toHour, qint64 rate = 1000)
{
    return {rate, true, QTime(fromHour, 0), QTime(toHour, 0)};
}

class SummerTimeTest : public ::testing::Test {
protected:
    // Local time is read in the zone of the process, so the same date and time gives another
    // instant once the zone differs. The tables call this in the test body, when the member below
    // has already set the zone.
    static QDateTime local(QDate day, QTime t) { return QDateTime(day, t, Qt::LocalTime); }
    test::LocalTimeZone zone{test::berlinTime};
};

// A day with no clock change near it, so the waits are what the clock's hands say.
const QDate summer(2026, 6, 15);
const QDate spring(2026, 3, 29);   // 02:00 is 03:00
const QDate autumn(2026, 10, 25);  // 03:00 is 02:00 again
}  // namespace

TEST_F(SummerTimeTest, TheLimitHoldsInsideItsHoursOnly)
{
    const struct {
        SpeedLimit limit;
        QDate day;
        QTime at;
        // The rate expected at that time, where 0 stands for no limit.
        qint64 inForce;
        // Milliseconds from now to the next change, or nothing if the rate stays the same for
        // good. A limit of 0 with hours belongs there too: it is unlimited inside and outside
        // them.
        std::optional<qint64> untilChange;
    } cases[] = {
        {{0, false}, summer, QTime(12, 0), 0, std::nullopt},
        {{1000, false}, summer, QTime(12, 0), 1000, std::nullopt},
        {hours(9, 18, 0), summer, QTime(12, 0), 0, std::nullopt},
        {hours(9, 18), summer, QTime(8, 59, 59), 0, 1000},
        {hours(9, 18), summer, QTime(9, 0), 1000, 9 * hour},
        {hours(9, 18), summer, QTime(17, 30), 1000, 30 * minute},
        {hours(9, 18), summer, QTime(18, 0), 0, 15 * hour},
        {hours(9, 18), summer, QTime(23, 0), 0, 10 * hour},
        // Across midnight.
        {hours(22, 6), summer, QTime(21, 0), 0, hour},
        {hours(22, 6), summer, QTime(22, 0), 1000, 8 * hour},
        {hours(22, 6), summer, QTime(23, 59, 59, 999), 1000, 6 * hour + 1},
        {hours(22, 6), summer, QTime(0, 0), 1000, 6 * hour},
        {hours(22, 6), summer, QTime(5, 59), 1000, minute},
        {hours(22, 6), summer, QTime(6, 0), 0, 16 * hour},
        {hours(22, 6), summer, QTime(12, 0), 0, 10 * hour},
        // The same time twice: all day, never a change.
        {hours(7, 7), summer, QTime(3, 0), 1000, std::nullopt},
        {hours(7, 7), summer, QTime(7, 0), 1000, std::nullopt},
        // Nights with a change of summer time are an hour shorter or longer.
        {hours(22, 6), spring.addDays(-1), QTime(23, 0), 1000, 6 * hour},
        {hours(22, 6), autumn.addDays(-1), QTime(23, 0), 1000, 8 * hour},
        {hours(9, 18), spring.addDays(-1), QTime(18, 0), 0, 14 * hour},
        {hours(9, 18), autumn.addDays(-1), QTime(18, 0), 0, 16 * hour},
        // Hours that begin in the hour the clock skips begin as it jumps past them.
        {{1000, true, QTime(2, 30), QTime(18, 0)}, spring, QTime(1, 0), 0, hour},
    };
    for (const auto& c : cases) {
        const QDateTime now = local(c.day, c.at);
        const std::string name =
            (c.limit.from.toString() + '-' + c.limit.to.toString() + " at " + now.toString(Qt::ISODateWithMs))
                .toStdString();
        // The rate follows from the time of day alone, while the next change needs the date as
        // well. From 23:00 to 06:00 is 7 hours by the hands, but 6 on the night in March and 8 on
        // the one in October.
        EXPECT_EQ(speed::limitAt(c.limit, c.at), c.inForce) << name;
        const std::optional<QDateTime> next = speed::nextChange(c.limit, now);
        // Turns the date into elapsed time and keeps "no change" as an empty value, so one
        // comparison serves both kinds of row.
        EXPECT_EQ(next ? std::optional(now.msecsTo(*next)) : std::nullopt, c.untilChange) << name;
    }
}

// The next start is a local date and time: on the night summer time begins or ends, the wait is an
// hour shorter or longer than the clock's hands say.
TEST_F(SummerTimeTest, TheNextTimeOfDayIsALocalDateAndTime)
{
    // A time that equals now is due at once with a wait of 0. One second past it, the next one is
    // tomorrow's: 24 hours less 1000 ms.
    const struct {
        QDate day;
        QTime now, at;
        QDateTime next;
        qint64 ms;
    } cases[] = {
        {summer, QTime(8, 0), QTime(9, 0), local(summer, QTime(9, 0)), hour},
        {summer, QTime(9, 0), QTime(9, 0), local(summer, QTime(9, 0)), 0},
        {summer, QTime(9, 0, 1), QTime(9, 0), local(summer.addDays(1), QTime(9, 0)), 24 * hour - 1000},
        {summer, QTime(23, 30), QTime(0, 15), local(summer.addDays(1), QTime(0, 15)), 45 * minute},
        {summer, QTime(0, 0), QTime(23, 59), local(summer, QTime(23, 59)), 24 * hour - minute},
        // Spring: the hour from 02:00 is skipped.
        {spring, QTime(1, 30), QTime(3, 0), local(spring, QTime(3, 0)), 30 * minute},
        {spring, QTime(1, 59, 59, 700), QTime(3, 0), local(spring, QTime(3, 0)), 300},
        {spring.addDays(-1), QTime(23, 0), QTime(8, 0), local(spring, QTime(8, 0)), 8 * hour},
        {spring, QTime(1, 30), QTime(2, 30), local(spring, QTime(3, 0)), 30 * minute},  // as the clock jumps past it
        {spring, QTime(4, 0), QTime(1, 0), local(spring.addDays(1), QTime(1, 0)), 21 * hour},
        // Autumn: the hour from 02:00 comes twice.
        {autumn, QTime(1, 30), QTime(3, 0), local(autumn, QTime(3, 0)), 2 * hour + 30 * minute},
        {autumn.addDays(-1), QTime(23, 0), QTime(8, 0), local(autumn, QTime(8, 0)), 10 * hour},
        {autumn, QTime(4, 0), QTime(1, 0), local(autumn.addDays(1), QTime(1, 0)), 21 * hour},
    };
    for (const auto& c : cases) {
        const QDateTime now = local(c.day, c.now);
        const QDateTime next = speed::nextTimeOfDay(now, c.at);
        const std::string name = (now.toString(Qt::ISODateWithMs) + " to " + c.at.toString()).toStdString();
        EXPECT_EQ(next, c.next) << name << ": " << next.toString(Qt::ISODateWithMs).toStdString();
        // Pins the wait as a plain number too, so that the row does not rest on a second local
        // date alone.
        EXPECT_EQ(now.msecsTo(next), c.ms) << name;
    }
}

// The run's one allowance, step by step on a clock of the test's own: each take waits until the rate
// has paid for it and for every take before; what nobody took gathers for 1/32 s at most.
TEST(SpeedLimitTest, TransfersTakeTheirBytesFromOneAllowance)
{
    using namespace std::chrono;
    enum class Op { Take, GiveBack, SetRate };
    struct Step {
        Op op;
        // Counted from the start of the case. Giving back takes no time, so its steps do not use
        // this.
        qint64 atMs;
        qint64 value;       // bytes, or the rate
        qint64 waitUs = 0;  // for a take
    };
    // At 1000 bytes a second a byte costs 1 ms. Two takes of 100 at 0 ms are paid for at 100 and
    // 200 ms; 300 more push that to 500 ms, so the take made at 50 ms waits 450. After ten idle
    // seconds the credit is 1/32 s, or 31.25 ms, so 100 bytes wait 68.75 ms instead of 100. A new
    // rate drops the debt: 100 bytes at 2000 a second wait 50 ms.
    const struct {
        const char* name;
        qint64 rate;
        std::vector<Step> steps;
    } cases[] = {
        {"one transfer at the rate",
         1000,
         {{Op::Take, 0, 100, 100000}, {Op::Take, 100, 100, 100000}, {Op::Take, 200, 100, 100000}}},
        {"takes queue behind each other",
         1000,
         {{Op::Take, 0, 100, 100000}, {Op::Take, 0, 100, 200000}, {Op::Take, 50, 300, 450000}}},
        {"a take paid for already waits nothing", 1000, {{Op::Take, 0, 10, 10000}, {Op::Take, 500, 10, 0}}},
        {"what nobody took gathers for a thirty-second of a second",
         1000,
         {{Op::Take, 10000, 100, 68750}, {Op::Take, 10000, 100, 168750}}},
        {"what an ended transfer gives back goes to the next at once",
         1000,
         {{Op::Take, 0, 100, 100000}, {Op::GiveBack, 0, 100}, {Op::Take, 0, 100, 100000}}},
        {"a new rate starts with nothing owed",
         1000,
         {{Op::Take, 0, 1000, 1000000}, {Op::SetRate, 0, 2000}, {Op::Take, 0, 100, 50000}}},
        {"no limit waits for nothing", 0, {{Op::Take, 0, 1 << 30, 0}, {Op::Take, 0, 1 << 30, 0}}},
        {"a limit that ends lets everything through",
         1000,
         {{Op::Take, 0, 1000, 1000000}, {Op::SetRate, 0, 0}, {Op::Take, 0, 1000, 0}}},
    };
    // Spelt out in full because plain "hours" would be ambiguous here between the helper at the
    // top and the chrono type.
    const auto zero = steady_clock::time_point(std::chrono::hours(1));
    for (const auto& c : cases) {
        // A new allowance for each case, with its rate set at the case's own zero, so no debt or
        // credit carries over.
        speed::Allowance allowance;
        allowance.setRate(c.rate, zero);
        int n = 0;
        for (const Step& step : c.steps) {
            ++n;
            const auto at = zero + milliseconds(step.atMs);
            switch (step.op) {
            case Op::Take:
                EXPECT_EQ(duration_cast<microseconds>(allowance.take(step.value, at)).count(), step.waitUs)
                    << c.name << ", step " << n;
                break;
            case Op::GiveBack:
                allowance.giveBack(step.value);
                break;
            case Op::SetRate:
                allowance.setRate(step.value, at);
                break;
            }
        }
    }

    // The rows fit the rate divided by 256 and rounded down, kept between 1 byte and 256 KiB: 1000
    // gives 3, 10 would give 0 and is raised to 1, and the largest is held at the upper bound.
    const struct {
        qint64 rate;
        qint64 step;
    } steps[] = {{1048576, 4096}, {1000, 3}, {10, 1}, {1LL << 40, 256 * 1024}};
    for (const auto& c : steps) {
        speed::Allowance allowance;
        allowance.setRate(c.rate, zero);
        EXPECT_EQ(allowance.step(), c.step) << c.rate;
    }
}

// The workers take from the share and give back what they did not receive; the limit in force
// follows the hours, the receive buffer the run's limit.
TEST(SpeedLimitTest, TheShareCountsWhatTheTransfersTake)
{
    QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    SpeedShare share;
    // The clock reads the variable by reference, so setting a new time below moves the share's
    // time. The variable is declared first and so outlives the share.
    share.setClock([&now] { return now; });
    const SpeedLimit hours{1048576, true, QTime(9, 0), QTime(18, 0)};
    share.setLimit(hours);
    EXPECT_TRUE(share.limited());
    // A 256th of 1048576 is 4096, so a smaller wish is raised to that. The 40000 after it is above
    // a step and granted as asked, which makes 44096 in total.
    EXPECT_EQ(share.take(1000).first, 4096) << "at least a step";
    EXPECT_EQ(share.take(40000).first, 40000);
    EXPECT_EQ(share.taken(), 44096);
    share.giveBack(40000);
    EXPECT_EQ(share.taken(), 4096);
    // The clock moves before the limit is set again, so the share weighs the hours at 20:00.
    now.setTime(QTime(20, 0));
    share.setLimit(hours);  // outside the hours
    EXPECT_FALSE(share.limited());
    EXPECT_EQ(share.receiveBuffer(512 * 1024), 65536) << "a sixteenth of the limit";
    share.setLimit({});
    EXPECT_EQ(share.receiveBuffer(512 * 1024), 512 * 1024) << "no limit: full speed";
    // A sixteenth of 2048 would be 128, which is below the lower bound of 1024.
    share.setLimit({2048});
    EXPECT_EQ(share.receiveBuffer(512 * 1024), 1024) << "curl's smallest";
}

TEST(SpeedLimitTest, RatesAndTimesAsTyped)
{
    // K and M count in 1024s, in either case, so 500K is 512000. Zero is a valid rate and differs
    // from text that is refused. The last row is a number that fits 64 bits until it is multiplied
    // by 1048576; it must be refused, not wrapped round.
    const struct {
        const char* text;
        std::optional<qint64> rate;
    } rates[] = {
        {"500K", 512000},
        {"500k", 512000},
        {"1M", 1048576},
        {"1m", 1048576},
        {"2048", 2048},
        {" 1M ", 1048576},
        {"0", 0},
        {"0K", 0},
        {"-1", std::nullopt},
        {"1.5M", std::nullopt},
        {"1G", std::nullopt},
        {"K", std::nullopt},
        {"", std::nullopt},
        {"1KB", std::nullopt},
        {"99999999999999M", std::nullopt},
    };
    for (const auto& r : rates)
        EXPECT_EQ(speed::parseRate(QString::fromUtf8(r.text)), r.rate) << r.text;

    // The hour may have one digit, but the minutes need two.
    const struct {
        const char* text;
        std::optional<QTime> time;
    } times[] = {
        {"09:00", QTime(9, 0)},  {"9:05", QTime(9, 5)},   {"23:59", QTime(23, 59)}, {"00:00", QTime(0, 0)},
        {"24:00", std::nullopt}, {"12:60", std::nullopt}, {"9", std::nullopt},      {"09:0", std::nullopt},
        {"ab:cd", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& t : times)
        EXPECT_EQ(speed::parseTimeOfDay(QString::fromUtf8(t.text)), t.time) << t.text;

    EXPECT_EQ(speed::parseHours("09:00-18:00"), (std::pair{QTime(9, 0), QTime(18, 0)}));
    EXPECT_EQ(speed::parseHours("22:00-06:00"), (std::pair{QTime(22, 0), QTime(6, 0)}));
    // Exactly two valid times with one dash between them are accepted, and hours without minutes
    // are not times.
    for (const char* bad : {"09:00", "09:00-", "09:00-25:00", "09:00-18:00-20:00", "9-18"})
        EXPECT_EQ(speed::parseHours(QString::fromUtf8(bad)), std::nullopt) << bad;
}
