#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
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
// time zone counts the hours between (a day that summer time begins or ends has 23 or 25). On the
// day the clock skips at, the moment it jumps past it.
QDateTime nextTimeOfDay(const QDateTime& now, QTime at);

// "500K", "1M", "1048576": bytes a second, K and M in units of 1024 as curl and wget read them;
// "0" is no limit, as in the window. nullopt for anything else.
std::optional<qint64> parseRate(const QString& text);
// "HH:MM" on the 24-hour clock.
std::optional<QTime> parseTimeOfDay(const QString& text);
// "09:00-18:00".
std::optional<std::pair<QTime, QTime>> parseHours(const QString& text);

// What a limited run may receive, one allowance for every transfer in flight: a transfer takes the
// bytes it is about to receive and waits until the rate has paid for them. Takes follow each other,
// so a transfer that stops taking (it ended, or its server is slow) leaves the whole rate to the
// others at once. What nobody takes gathers for a thirty-second of a second at most: no stretch of
// time receives more than the rate allows, but for that.
class Allowance {
public:
    using Clock = std::chrono::steady_clock;

    // Bytes a second, 0 for no limit; from now, with nothing gathered and nothing owed.
    void setRate(qint64 bytesPerSecond, Clock::time_point now);
    qint64 rate() const { return rate_; }
    // How long to wait from now before receiving bytes taken now: zero when they are paid for.
    std::chrono::nanoseconds take(qint64 bytes, Clock::time_point now);
    // Bytes taken but never received: a transfer ended before.
    void giveBack(qint64 bytes);
    // The least a transfer takes at once: a 256th of a second at the rate, so that a fast one
    // waits a few hundred times a second at most, not for every piece curl hands over, and what
    // the transfers took ahead stays a small part of any second.
    qint64 step() const;

private:
    std::chrono::nanoseconds cost(qint64 bytes) const;

    qint64 rate_ = 0;
    Clock::time_point paidUntil_{};  // when the rate has paid for every byte taken so far
};

}  // namespace speed
}  // namespace quorvex
