/*
 * Paces many transfers from one allowance guarded by lock_. A new limit and the alarm both end in
 * apply(), which re-arms the alarm and tells listeners only when the rate changed. take() and
 * giveBack() move the allowance and the running count together.
 */
#include "core/fetch/SpeedShare.h"

#include <algorithm>

namespace quorvex {

SpeedShare::SpeedShare() : hours_([this] { apply(); }) {}

void SpeedShare::setLimit(const SpeedLimit& limit)
{
    limit_ = limit;
    apply();
}

void SpeedShare::apply()
{
    const QDateTime now = hours_.now();
    const qint64 inForce = speed::limitAt(limit_, now.time());
    if (const std::optional<QDateTime> next = speed::nextChange(limit_, now))
        hours_.start(*next);
    else
        hours_.stop();
    std::lock_guard lock(lock_);
    // Stored before the early return: receiveBuffer() needs the new figure even when the rate in
    // force stays the same.
    configured_ = limit_.bytesPerSecond;
    if (inForce == allowance_.rate())
        return;
    allowance_.setRate(inForce, speed::Allowance::Clock::now());
    // Under the lock: a listener that detaches meanwhile is not told.
    for (Listener* listener : listeners_)
        listener->limitChanged();
}

void SpeedShare::attach(Listener* listener)
{
    std::lock_guard lock(lock_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void SpeedShare::detach(Listener* listener)
{
    std::lock_guard lock(lock_);
    std::erase(listeners_, listener);
}

bool SpeedShare::limited() const
{
    std::lock_guard lock(lock_);
    return allowance_.rate() > 0;
}

std::pair<qint64, std::chrono::nanoseconds> SpeedShare::take(qint64 bytes)
{
    std::lock_guard lock(lock_);
    // The surplus over the request counts as taken too, so the caller must spend it or give it
    // back.
    const qint64 taking = std::max(bytes, allowance_.step());
    taken_ += taking;
    return {taking, allowance_.take(taking, speed::Allowance::Clock::now())};
}

void SpeedShare::giveBack(qint64 bytes)
{
    std::lock_guard lock(lock_);
    taken_ -= bytes;
    allowance_.giveBack(bytes);
}

qint64 SpeedShare::taken() const
{
    std::lock_guard lock(lock_);
    return taken_;
}

// A limit of 160000 gives 10000, and one of 8000 gives 1024 instead of 500. fullSpeed must be at
// least 1024, since std::clamp needs ordered bounds.
long SpeedShare::receiveBuffer(long fullSpeed) const
{
    std::lock_guard lock(lock_);
    // curl takes nothing below 1 KiB.
    return configured_ > 0 ? long(std::clamp<qint64>(configured_ / 16, 1024, fullSpeed)) : fullSpeed;
}

}  // namespace quorvex
