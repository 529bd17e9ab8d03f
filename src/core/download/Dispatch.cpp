/*
 * Lends the items of a run what they share: temporary files, turns at a target name, a checkpoint
 * timer and a queue of steps run one at a time. An item asks mayClaim() for its target and, when
 * an earlier item blocks it, leaves a retry that runs later from the event loop. newRun() clears
 * what a run remembers, while the temporary files stay for the next one. stop() ends the transfers
 * and fires the retry timers early.
 */
#include "core/download/Dispatch.h"

#include "core/base/Activity.h"
#include "core/fetch/Fetcher.h"
#include "core/download/ItemJob.h"
#include "core/download/Records.h"

#include <QCoreApplication>
#include <QTimer>

namespace quorvex {

namespace {
// A kill loses at most this much of a transfer's bytes.
constexpr int checkpointIntervalMs = 2000;
}  // namespace

Dispatch::Dispatch(RunHost& host, Fetcher& fetcher, const RuntimeSettings& runtime)
    : host_(host), fetcher_(fetcher), runtime_(runtime)
{
    QObject::connect(&checkpoints_, &QTimer::timeout, [this] {
        // A copy is walked, so a job may leave transferring_ during its checkpoint without
        // breaking the loop.
        for (ItemJob* job : std::vector(transferring_.begin(), transferring_.end()))
            job->checkpoint();
    });
    // Slot 0 exists from the start, so temporaryFile() has a front element to return.
    temporaries_.push_back(std::make_unique<TemporaryFile>());
    free_.insert(0);
}

Dispatch::~Dispatch() = default;

void Dispatch::newRun()
{
    sameFile_ = {};
    order_.clear();
    records_ = resume::recordNames();
}

TemporaryFile* Dispatch::takeTemporaryFile()
{
    if (free_.empty()) {
        free_.insert(temporaries_.size());
        temporaries_.push_back(std::make_unique<TemporaryFile>());
    }
    // The set is ordered, so the lowest free slot goes first: with 0 and 2 free, 0 is handed out.
    const size_t slot = *free_.begin();
    free_.erase(free_.begin());
    return temporaries_[slot].get();
}

void Dispatch::giveBack(TemporaryFile* file)
{
    for (size_t slot = 0; slot < temporaries_.size(); ++slot) {
        if (temporaries_[slot].get() == file)
            free_.insert(slot);
    }
}

void Dispatch::keepOneTemporaryFile()
{
    // Slots are indexes into temporaries_, so files go only from the tail. With 0, 2 and 3 free of
    // four, 3 and 2 go and the busy slot 1 stays.
    while (temporaries_.size() > 1 && free_.contains(temporaries_.size() - 1)) {
        free_.erase(temporaries_.size() - 1);
        temporaries_.pop_back();
    }
}

bool Dispatch::mayClaim(int item, std::function<void()> retry)
{
    const int before = order_.blocker(item);
    if (before == 0)
        return true;
    order_.waitFor(before, std::move(retry));
    return false;
}

void Dispatch::wake(std::vector<std::function<void()>> retries)
{
    for (std::function<void()>& retry : retries)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(retry));
}

void Dispatch::setRetries(int retries, std::chrono::milliseconds firstWait)
{
    retries_ = retries;
    firstRetryWait_ = firstWait;
}

void Dispatch::transferring(ItemJob* job, bool on)
{
    if (on)
        transferring_.insert(job);
    else
        transferring_.erase(job);
    if (transferring_.empty())
        checkpoints_.stop();
    else if (!checkpoints_.isActive())
        checkpoints_.start(checkpointIntervalMs);
}

void Dispatch::stop()
{
    for (ItemJob* job : transferring_)
        job->stopFetch();
    // Each waiting item sees the stop as soon as the event loop is back, and ends as a stopped one.
    for (QTimer* timer : retryTimers_)
        timer->start(0);
}

bool Dispatch::stopped(const Activity& activity) const
{
    return !activity.isDownloading;
}

void Dispatch::whenFree(std::function<void()> step)
{
    steps_.push_back(std::move(step));
    // A step that calls whenFree() itself only adds to the queue; the loop already running below
    // it on the stack takes the new step in turn.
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
