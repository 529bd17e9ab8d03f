#include "core/download/SpeedLimit.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace quorvex::speed {

namespace {
constexpr std::chrono::nanoseconds gathersAtMost = std::chrono::nanoseconds(std::chrono::seconds(1)) / 32;
constexpr qint64 largestStep = 256 * 1024;

// The first moment at which the local clock reads day and at, or has jumped past them.
QDateTime firstPast(QDate day, QTime at)
{
    const QDateTime wanted(day, at, Qt::LocalTime);
    if (wanted.isValid())
        return wanted;
    // In the gap of a change to summer time, which Qt counts from the time before the change: the
    // change itself lies within a day before that. Found to the millisecond.
    const auto reached = [&](qint64 ms) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        return t.date() > day || (t.date() == day && t.time() >= at);
    };
    qint64 after = wanted.toMSecsSinceEpoch(), before = after - 24LL * 60 * 60 * 1000;
    while (after - before > 1) {
        const qint64 middle = before + (after - before) / 2;
        (reached(middle) ? after : before) = middle;
    }
    return QDateTime::fromMSecsSinceEpoch(after, Qt::LocalTime);
}

bool inWindow(const SpeedLimit& limit, QTime t)
{
    if (!limit.scheduled || limit.from == limit.to)
        return true;
    if (limit.from < limit.to)
        return t >= limit.from && t < limit.to;
    // From 22:00 to 06:00, 23:00 passes the first test and 05:00 the second; 06:00 itself is
    // outside.
    return t >= limit.from || t < limit.to;  // across midnight
}
}  // namespace

qint64 limitAt(const SpeedLimit& limit, QTime t)
{
    return limit.bytesPerSecond > 0 && inWindow(limit, t) ? limit.bytesPerSecond : 0;
}

std::optional<QDateTime> nextChange(const SpeedLimit& limit, const QDateTime& now)
{
    if (limit.bytesPerSecond <= 0 || !limit.scheduled || limit.from == limit.to)
        return std::nullopt;
    // A change that is due now has happened: the next one comes later.
    const QDateTime after = now.addMSecs(1);
    return std::min(nextTimeOfDay(after, limit.from), nextTimeOfDay(after, limit.to));
}

QDateTime nextTimeOfDay(const QDateTime& now, QTime at)
{
    const QDateTime local = now.toLocalTime();
    QDateTime next;
    for (int days = 0; days <= 2; ++days) {
        next = firstPast(local.date().addDays(days), at);
        if (next >= local)
            break;
    }
    return next;
}

std::optional<qint64> parseRate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,12})([kKmM]?)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 number = match.captured(1).toLongLong();
    const QString unit = match.captured(2).toLower();
    const qint64 factor = unit == QLatin1String("k") ? 1024 : unit == QLatin1String("m") ? 1024 * 1024 : 1;
    if (number > std::numeric_limits<qint64>::max() / factor)
        return std::nullopt;
    return number * factor;
}

std::optional<QTime> parseTimeOfDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QTime t(match.captured(1).toInt(), match.captured(2).toInt());
    // The pattern lets 24:00 and 12:60 through, but neither is a valid QTime.
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<std::pair<QTime, QTime>> parseHours(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<QTime> from = parseTimeOfDay(parts[0]);
    const std::optional<QTime> to = parseTimeOfDay(parts[1]);
    if (!from || !to)
        return std::nullopt;
    return std::pair{*from, *to};
}

void Allowance::setRate(qint64 bytesPerSecond, Clock::time_point now)
{
    rate_ = std::max<qint64>(0, bytesPerSecond);
    paidUntil_ = now;
}

std::chrono::nanoseconds Allowance::take(qint64 bytes, Clock::time_point now)
{
    if (rate_ == 0)
        return {};
    paidUntil_ = std::max(paidUntil_, now - gathersAtMost) + cost(bytes);
    return std::max(std::chrono::nanoseconds::zero(), std::chrono::nanoseconds(paidUntil_ - now));
}

void Allowance::giveBack(qint64 bytes)
{
    if (rate_ > 0)
        paidUntil_ -= cost(bytes);
}

qint64 Allowance::step() const
{
    return std::clamp<qint64>(rate_ / 256, 1, largestStep);
}

std::chrono::nanoseconds Allowance::cost(qint64 bytes) const
{
    // In floating point: bytes times a billion would overflow for a large take.
    const double ns = double(std::max<qint64>(0, bytes)) * 1e9 / double(rate_);
    return std::chrono::nanoseconds(qint64(std::min(ns, 1e17)));  // three years: more than any wait
}

}  // namespace quorvex::speed
