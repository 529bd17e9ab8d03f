#pragma once

#include "core/base/LocalTimeAlarm.h"
#include "core/download/SpeedLimit.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvex {

// A speed limit shared by every transfer that draws from it: items and segments, in the window thread
// and in the FTP thread. A transfer takes what it is about to receive and pauses until the limit has
// paid for it, so what one leaves the others take at once. The limit follows its hours on the clock
// of the thread that made the share; the rest is for any thread.
class SpeedShare {
public:
    // What lets its paused transfers go on when the limit in force changes, from any thread; it is told
    // under the share's lock, so it only posts.
    class Listener {
    public:
        virtual void limitChanged() = 0;

    protected:
        ~Listener() = default;
    };

    SpeedShare();

    // In force at once for the transfers in flight, and again whenever its hours begin or end.
    void setLimit(const SpeedLimit& limit);
    // The local clock the hours are read against.
    void setClock(std::function<QDateTime()> clock) { hours_.setClock(std::move(clock)); }

    void attach(Listener* listener);
    void detach(Listener* listener);
    bool limited() const;
    // Takes bytes (at least a step of the allowance) for a transfer about to receive some: how many
    // it took, and how long the transfer waits before it receives them.
    std::pair<qint64, std::chrono::nanoseconds> take(qint64 bytes);
    // Bytes taken that a transfer never received.
    void giveBack(qint64 bytes);
    // Every byte taken so far, less what was given back.
    qint64 taken() const;
    // curl reads at most about this much at once: a sixteenth of a second at the limit, in force now
    // or not, so that a read the limit pauses holds little back.
    long receiveBuffer(long fullSpeed) const;

private:
    void apply();

    SpeedLimit limit_;
    LocalTimeAlarm hours_;
    mutable std::mutex lock_;
    qint64 configured_ = 0;
    speed::Allowance allowance_;
    qint64 taken_ = 0;
    std::vector<Listener*> listeners_;
};

}  // namespace quorvex
