// The values of quorvexctl run's --limit-rate, --limit-hours and --at, as typed: each is refused or
// read as its text says, and what is read gives a next start and a next change of the limit that
// lie ahead, at most a day and an hour away, in a zone that has summer time.
#include "Fuzz.h"
#include "core/download/SpeedLimit.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
constexpr qint64 longestDayMs = 25LL * 60 * 60 * 1000;

// A moment of 2026 in Berlin's time, summer time's two nights included.
QDateTime moment(const std::uint8_t* data, std::size_t size)
{
    static const bool zone = [] {
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
        return true;
    }();
    (void)zone;
    std::uint32_t seconds = 0;
    std::memcpy(&seconds, data, std::min<std::size_t>(size, 4));
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime).addSecs(seconds % (365 * 24 * 3600));
}

void ahead(const QDateTime& now, const QDateTime& next, const char* rule)
{
    check(next.isValid(), rule);
    const qint64 ms = now.msecsTo(next);
    check(ms >= 0 && ms <= longestDayMs, rule);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QDateTime now = moment(data, size);
    const QString typed = size > 4 ? text(data + 4, size - 4) : QString();

    if (const std::optional<qint64> rate = speed::parseRate(typed)) {
        check(*rate >= 0, "no rate below nothing");
        // Twelve digits at most are read: a rate given in MiB may have more in bytes.
        check(*rate >= 1000000000000LL || speed::parseRate(QString::number(*rate)) == rate,
              "the rate reads back in bytes");
    }

    if (const std::optional<QTime> at = speed::parseTimeOfDay(typed)) {
        check(at->isValid() && at->second() == 0 && at->msec() == 0, "a time of day in minutes");
        check(speed::parseTimeOfDay(at->toString(QStringLiteral("HH:mm"))) == at, "the time reads back");
        const QDateTime next = speed::nextTimeOfDay(now, *at);
        ahead(now, next, "the next start lies ahead, within a day");
        check(next.date() == now.date() || next.date() == now.date().addDays(1), "the start is today or tomorrow");
        // On the day the clock skips it, the start comes as the clock jumps past it.
        check(next.time() == *at || !QDateTime(next.date(), *at, Qt::LocalTime).isValid(), "the clock reads at then");
    }

    if (const std::optional<std::pair<QTime, QTime>> hours = speed::parseHours(typed)) {
        check(hours->first.isValid() && hours->second.isValid(), "both ends are times of day");
        const SpeedLimit limit{1024, true, hours->first, hours->second};
        if (const std::optional<QDateTime> change = speed::nextChange(limit, now)) {
            ahead(now, *change, "the next change lies ahead, within a day");
            check(*change > now, "a change due now has happened");
        } else {
            check(hours->first == hours->second, "only equal ends never change");
        }
    }
    return 0;
}
