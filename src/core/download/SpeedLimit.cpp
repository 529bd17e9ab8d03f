#include "core/download/SpeedLimit.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace quorvex::speed {

namespace {
bool inWindow(const SpeedLimit& limit, QTime t)
{
    if (!limit.scheduled || limit.from == limit.to)
        return true;
    if (limit.from < limit.to)
        return t >= limit.from && t < limit.to;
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
        next = QDateTime(local.date().addDays(days), at, Qt::LocalTime);
        if (!next.isValid())  // in the gap of a change to summer time
            next = QDateTime::fromMSecsSinceEpoch(next.toMSecsSinceEpoch(), Qt::LocalTime);
        if (next >= local)
            break;
    }
    return next;
}

qint64 sharePerTransfer(qint64 total, int transfers)
{
    if (total <= 0)
        return 0;
    return std::max<qint64>(1, total / std::max(1, transfers));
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

}  // namespace quorvex::speed
