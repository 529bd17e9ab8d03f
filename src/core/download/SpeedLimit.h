#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace quorvex {

// How fast a run may receive: a total for every transfer in flight together, on all day or only
// between two times of day. From and to at the same time mean all day; a window may cross
// midnight (22:00 to 06:00).
struct SpeedLimit {
    qint64 bytesPerSecond = 0;  // 0: no limit
    bool scheduled = false;
    QTime from{9, 0};
    QTime to{18, 0};
};

namespace speed {

// The limit in force at time of day t: bytesPerSecond inside the window, 0 outside it.
qint64 limitAt(const SpeedLimit& limit, QTime t);
// The next moment after now at which the limit turns on or off; nullopt when it never does.
std::optional<QDateTime> nextChange(const SpeedLimit& limit, const QDateTime& now);
// The first moment from now on at which the local clock reads at: today or tomorrow, as the local
// time zone counts the hours between (a day that summer time begins or ends has 23 or 25). A time
// the clock skips that day is taken as Qt moves it, by the width of the gap.
QDateTime nextTimeOfDay(const QDateTime& now, QTime at);
// Each of n transfers takes an equal part of the total, never nothing; 0 stays no limit.
qint64 sharePerTransfer(qint64 total, int transfers);

// "500K", "1M", "1048576": bytes a second, K and M in units of 1024 as curl and wget read them;
// "0" is no limit, as in the window. nullopt for anything else.
std::optional<qint64> parseRate(const QString& text);
// "HH:MM" on the 24-hour clock.
std::optional<QTime> parseTimeOfDay(const QString& text);
// "09:00-18:00".
std::optional<std::pair<QTime, QTime>> parseHours(const QString& text);

}  // namespace speed
}  // namespace quorvex
