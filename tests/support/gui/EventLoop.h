#pragma once

#include <functional>

namespace quorvex::test {

// Runs action inside QCoreApplication::exec(); true when something called quit() before
// timeoutMs passed, false when the program went on running.
bool endsProgram(const std::function<void()>& action, int timeoutMs = 5000);

}  // namespace quorvex::test
