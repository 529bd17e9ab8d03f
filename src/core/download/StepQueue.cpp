#include "core/download/StepQueue.h"

namespace quorvex {

void StepQueue::whenFree(std::function<void()> step)
{
    steps_.push_back(std::move(step));
    if (inStep_)
        return;
    inStep_ = true;
    while (!steps_.empty()) {
        const std::function<void()> next = std::move(steps_.front());
        steps_.pop_front();
        next();
    }
    inStep_ = false;
}

}  // namespace quorvex
