#pragma once

#include "core/download/DownloadRun.h"

#include <functional>

namespace quorvex::test {

// What a test hears of a run's items: each step entered, each end with its result, each wait for a
// retry. Heard as long as it lives.
class RunEvents : public RunObserver, public ItemDetail {
public:
    explicit RunEvents(DownloadRun& run) : run_(run)
    {
        run_.addObserver(this);
        run_.addDetail(this);
    }
    ~RunEvents() override
    {
        run_.removeObserver(this);
        run_.removeDetail(this);
    }

    std::function<void(const ItemStatus&)> onStep;
    std::function<void(const ItemStatus&)> onEnd;
    std::function<void(const ItemStatus&, int attempt, std::chrono::milliseconds wait)> onRetry;

    void itemChanged(const ItemStatus& item) override
    {
        if (item.result) {
            if (onEnd)
                onEnd(item);
        } else if (onStep) {
            onStep(item);
        }
    }
    void retryWaits(const ItemStatus& item, int attempt, std::chrono::milliseconds wait) override
    {
        if (onRetry)
            onRetry(item, attempt, wait);
    }

private:
    DownloadRun& run_;
};

}  // namespace quorvex::test
