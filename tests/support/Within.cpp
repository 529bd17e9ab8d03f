/*
 * Waits for a condition in an event loop that a repeating 50 ms timer keeps waking.
 */
#include "Within.h"

#include "core/base/Wait.h"

#include <QTimer>

namespace quorvex::test {

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    // Nothing is connected to it: its ticks alone wake the loop.
    QTimer look;
    look.start(50);
    return Wait(nullptr).stopWhen(done).timeout(limit).exec() == WaitEnd::Stopped;
}

}  // namespace quorvex::test
