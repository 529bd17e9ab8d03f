#pragma once

#include <chrono>
#include <functional>

namespace quorvex::test {

// Waits in an event loop, so peers of this process keep answering, until done() holds; false when the
// limit passes first. done() is looked at whenever the loop would sleep, and at least every 50 ms, for
// what another process does wakes no loop here.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done);

}  // namespace quorvex::test
