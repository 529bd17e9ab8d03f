#pragma once

#include <deque>
#include <functional>

namespace quorvex {

// The steps of a run that wait in place, one at a time: a question, a link analysis, a page in the
// browser. A step that comes while another runs waits for those before it.
class StepQueue {
public:
    // Runs step now when no other step is running, else after the steps before it.
    void whenFree(std::function<void()> step);

private:
    std::deque<std::function<void()>> steps_;
    bool inStep_ = false;
};

}  // namespace quorvex
