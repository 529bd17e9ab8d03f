/*
 * Waits for a moment of the wall clock in short sleeps: each time the single-shot timer fires,
 * check() compares the clock with the target and either sleeps again or rings.
 */
#include "core/base/LocalTimeAlarm.h"

#include <algorithm>

namespace quorvex {

namespace {
// The longest the alarm sleeps without looking at the clock.
constexpr qint64 longestSleepMs = 60 * 1000;
}  // namespace

LocalTimeAlarm::LocalTimeAlarm(std::function<void()> ring, QObject* parent) : QObject(parent), ring_(std::move(ring))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LocalTimeAlarm::check);
}

void LocalTimeAlarm::start(const QDateTime& at)
{
    at_ = at;
    // A moment already past gives a negative distance, clamped to 0: the ring still comes through
    // the timer, not from inside start().
    timer_.start(int(std::clamp<qint64>(clock_().msecsTo(at_), 0, longestSleepMs)));
}

void LocalTimeAlarm::stop()
{
    timer_.stop();
}

void LocalTimeAlarm::check()
{
    const qint64 left = clock_().msecsTo(at_);
    if (left > 0) {
        // With 150 s left the sleeps are 60, 60 and 30 s.
        timer_.start(int(std::min(left, longestSleepMs)));
        return;
    }
    ring_();
}

}  // namespace quorvex
