/*
 * Walks the list from the top, keeps up to the set number of jobs going and turns their reports
 * into counters, list states and observer calls. start() resets the counters and posts advance(),
 * which starts jobs; ended() posts it again until nothing is left and finishRun() closes the run.
 * Jobs are held by key because indexes shift when the list is edited, and a count that differs
 * from n_ sends the scan back to the top. A job's step changes are told at once, while its
 * progress gathers in dirty_ until tick() tells it.
 */
#include "core/download/DownloadRun.h"

#include "core/base/Activity.h"
#include "core/download/Records.h"
#include "core/fetch/Fetcher.h"
#include "core/fetch/SpeedShare.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

#include <QTimer>

#include <algorithm>

namespace quorvex {

namespace {
// Observers hear progress about 20 times a second.
constexpr int tickMs = 50;
// A kill loses at most this much of a transfer's bytes.
constexpr int checkpointIntervalMs = 2000;
// An item's rate is its bytes over at least this long.
constexpr qint64 rateWindowMs = 1000;
}  // namespace

// Passes an item's events on to the registered details, so the jobs deal with one ItemDetail
// however many listen.
class DownloadRun::Details : public ItemDetail {
public:
    std::vector<ItemDetail*> all;

    template <typename F> void each(F f)
    {
        // The copy lets a listener add or remove details while it is being told; the change counts
        // from the next event.
        for (ItemDetail* detail : std::vector(all))
            f(*detail);
    }
    void transferStarts(const ItemStatus& item, int index, const QString& linkName, const QString& target) override
    {
        each([&](ItemDetail& d) { d.transferStarts(item, index, linkName, target); });
    }
    void fetchPhase(const ItemStatus& item, FetchPhase phase) override
    {
        each([&](ItemDetail& d) { d.fetchPhase(item, phase); });
    }
    void fetchConnections(const ItemStatus& item, int count) override
    {
        each([&](ItemDetail& d) { d.fetchConnections(item, count); });
    }
    void fetchLength(const ItemStatus& item, qint64 length) override
    {
        each([&](ItemDetail& d) { d.fetchLength(item, length); });
    }
    void fetchProgress(const ItemStatus& item, qint64 received, qint64 length) override
    {
        each([&](ItemDetail& d) { d.fetchProgress(item, received, length); });
    }
    void fetchEnded(const ItemStatus& item, const FetchResult& result) override
    {
        each([&](ItemDetail& d) { d.fetchEnded(item, result); });
    }
    void retryWaits(const ItemStatus& item, int attempt, std::chrono::milliseconds wait) override
    {
        each([&](ItemDetail& d) { d.retryWaits(item, attempt, wait); });
    }
    void failedOutside(const ItemStatus& item, const QString& error) override
    {
        each([&](ItemDetail& d) { d.failedOutside(item, error); });
    }
    void outOfFiles() override
    {
        each([](ItemDetail& d) { d.outOfFiles(); });
    }
};

DownloadRun::DownloadRun(DownloadList& list, Activity& activity, Fetcher& fetcher, RunHost& host)
    : list_(list), activity_(activity), fetcher_(fetcher), details_(std::make_unique<Details>()),
      share_(std::make_shared<SpeedShare>()),
      context_{list, fetcher, host, *details_, temporaries_, targets_, steps_, share_, {}, {}, {}, {}, {}, {}, {}},
      options_(std::make_shared<const RunOptions>())
{
    fetcher_.onOutOfFiles = [this] { details_->outOfFiles(); };
    clock_.start();
    // Single shot: changedSoon() and tick() arm it again as needed, so ticks cease once nothing is
    // on its way.
    tick_.setSingleShot(true);
    QObject::connect(&tick_, &QTimer::timeout, &loop_, [this] { tick(); });
    QObject::connect(&checkpoints_, &QTimer::timeout, &loop_, [this] {
        for (const auto& [key, job] : jobs_)
            job->checkpoint();
    });
}

DownloadRun::~DownloadRun()
{
    // The items go before what they use.
    jobs_.clear();
}

void DownloadRun::addDetail(ItemDetail* detail)
{
    details_->all.push_back(detail);
}

void DownloadRun::removeDetail(ItemDetail* detail)
{
    std::erase(details_->all, detail);
}

void DownloadRun::addObserver(RunObserver* observer)
{
    observers_.push_back(observer);
}

void DownloadRun::removeObserver(RunObserver* observer)
{
    std::erase(observers_, observer);
}

void DownloadRun::setClock(std::function<QDateTime()> clock)
{
    share_->setClock(std::move(clock));
}

// running_ stays true after a stop until the last job has ended, so a new run is refused while old
// jobs wind down. A list with items but none checked is accepted: advance() finds nothing to start
// and ends the run from the event loop.
bool DownloadRun::start(const RunOptions& options, QString* why)
{
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (running_)
        return refuse(QStringLiteral("下载正在进行"));
    n_ = list_.count();
    if (n_ == 0)
        return refuse(QStringLiteral("列表是空的"));
    // restart() passes *options_ itself, so the copy is made before options_ changes. Once
    // options_ is replaced the reference may point to a destroyed object, which is why the lines
    // after that read o.
    auto o = std::make_shared<RunOptions>(options);
    o->limits = options.limits.clamped();
    options_ = o;
    share_->setLimit(o->limits.speed);
    running_ = true;
    stoppedByUser_ = false;
    activity_.isDownloading = true;
    hadFailures_ = false;
    passedOver_.reset();
    context_.sameFile = {};
    context_.records = resume::recordNames();
    context_.keptTargets.reset();
    targets_.clear();
    ended_.clear();
    rates_.clear();
    next_ = 1;
    done_ = failed_ = notDone_ = 0;
    endedBytes_ = endedLength_ = 0;
    planned_ = list_.counts().checked;
    checkpoints_.start(checkpointIntervalMs);
    tellRun();
    // The items start once the caller is back in the event loop.
    advanceSoon();
    return true;
}

void DownloadRun::setLimits(const RunLimits& limits)
{
    // The options object is replaced, not edited: a job is handed the one current at its start, so
    // a new item limit only affects what starts later. The speed goes to share_, which the
    // transfers have in common.
    auto o = std::make_shared<RunOptions>(*options_);
    o->limits = limits.clamped();
    options_ = o;
    share_->setLimit(o->limits.speed);
    if (running_)
        advanceSoon();  // room for more, maybe
}

void DownloadRun::setOptions(const RunOptions& options)
{
    auto o = std::make_shared<RunOptions>(options);
    o->limits = options.limits.clamped();
    options_ = o;
    share_->setLimit(o->limits.speed);
    if (running_)
        advanceSoon();
}

void DownloadRun::setFolder(const QString& folder)
{
    auto o = std::make_shared<RunOptions>(*options_);
    o->folder = folder;
    options_ = o;
}

void DownloadRun::setItemsAtOnce(int items)
{
    RunLimits limits = options_->limits;
    limits.items = items;
    setLimits(limits);
}

void DownloadRun::setSpeedLimit(const SpeedLimit& limit)
{
    RunLimits limits = options_->limits;
    limits.speed = limit;
    setLimits(limits);
}

void DownloadRun::stop()
{
    if (!activity_.isDownloading)
        return;
    activity_.isDownloading = false;
    stoppedByUser_ = true;
    // The pointers are collected first because a job may call ended() from within stop(), which
    // erases it from jobs_. They stay valid through the loop, as ended() leaves the deletion to
    // the event loop.
    std::vector<ItemJob*> going;
    for (const auto& [key, job] : jobs_)
        going.push_back(job.get());
    for (ItemJob* job : going)
        job->stop();
    tellRun();
    // When no job is on its way, no ended() will come, and this post is what lets advance() finish
    // the run.
    advanceSoon();
}

bool DownloadRun::stop(const QString& key)
{
    if (const auto found = jobs_.find(key); found != jobs_.end()) {
        found->second->stop();
        return true;
    }
    const int i = list_.indexOf(key);
    if (i == 0 || !list_.item(i).checked || ended_.contains(key))
        return false;
    // Waiting: it stays out of the run, with nothing of it fetched.
    list_.setChecked(i, false);
    // The item is unchecked now, so without an entry in ended_ it would vanish from items() and
    // itemStatus().
    ItemStatus& status = ended_[key] = waiting(list_.item(i));
    status.step = Step::Stopped;
    status.result = itemResult(list_.item(i).state(), Reason::Stopped);
    tellItem(status);
    changedSoon();
    return true;
}

bool DownloadRun::restart(const QString& key)
{
    const int i = list_.indexOf(key);
    // Between a stop and the end of its last job, running_ is true and isDownloading is false. A
    // restart is refused then, since advance() would start nothing more.
    if (i == 0 || jobs_.contains(key) || (running_ && !activity_.isDownloading))
        return false;
    list_.setChecked(i, true);
    ended_.erase(key);
    // With no run going this starts a whole one, so the other checked items are fetched as well.
    if (!running_)
        return start(*options_);
    tellItem(waiting(list_.item(i)));
    // The item may stand before next_, where the scan would not come by again.
    rescan();
    advanceSoon();
    return true;
}

int DownloadRun::locate(ItemJob& item)
{
    // The remembered index is tried first and counts only if the key there still matches;
    // otherwise the list is searched. Zero means the item is gone, which passedOver_ records.
    const int at = item.hint;
    if (at >= 1 && at <= list_.count() && list_.item(at).key == item.status().key)
        return at;
    item.hint = list_.indexOf(item.status().key);
    if (item.hint == 0)
        passedOver_ = Failure{9, QStringLiteral("下标越界")};
    return item.hint;
}

void DownloadRun::setState(int index, const QString& state)
{
    list_.setSubItem(index, StateColumn, state);
}

void DownloadRun::entered(ItemJob& item)
{
    const ItemStatus& s = item.status();
    // An item gone from the list has no state column to write, but observers still hear of its
    // step.
    if (const int i = locate(item)) {
        switch (s.step) {
        case Step::Probing:
            setState(i, list_.item(i).state() == itemtexts::stateFailed ? itemtexts::stateRetry
                                                                          : itemtexts::statePreparing);
            list_.makeVisible(i);
            setState(i, itemtexts::stateAnalysing);
            break;
        case Step::Naming:
            setState(i, itemtexts::stateDownloading);
            break;
        case Step::WaitingToRetry:
            setState(i, itemtexts::stateRetryWait);
            break;
        case Step::Transferring:
            if (s.attempts > 0)  // the wait for a retry is over
                setState(i, itemtexts::stateDownloading);
            break;
        default:
            break;
        }
    }
    // The status told next is current, so a pending progress report would only repeat it.
    dirty_.erase(s.key);
    tellItem(published(item));
    changedSoon();
}

void DownloadRun::progressed(ItemJob& item)
{
    dirty_.insert(item.status().key);
    changedSoon();
}

void DownloadRun::ended(ItemJob& item)
{
    // The job must have set its result before it calls ended(). The status is copied here because
    // the job leaves jobs_ further down.
    const ItemStatus s = published(item);
    const ItemResult& r = *s.result;
    const int i = locate(item);
    const auto found = jobs_.find(s.key);
    if (found == jobs_.end())
        return;
    dirty_.erase(s.key);
    rates_.erase(s.key);
    // An item that left the list while it was analysed is passed over, as if it never started.
    const bool left = i == 0 && s.step == Step::Failed && r.reason == Reason::Other && s.attempts == 0;
    // An item passed over enters neither the counters nor ended_.
    if (!left) {
        if (r.state == itemtexts::stateDownloaded)
            ++done_;
        else if (r.state == itemtexts::stateNotDownloaded)
            ++notDone_;
        else
            ++failed_;
        // An address that is neither HTTP nor FTP fails without making the run one with failures.
        hadFailures_ = hadFailures_ || (r.state == itemtexts::stateFailed && r.reason != Reason::BadAddress);
        endedBytes_ += s.bytes;
        endedLength_ += std::max<qint64>(s.length, 0);
        ended_[s.key] = s;
    }
    if (i == 0) {
        next_ = 1;  // the item left the list on its way
    } else {
        if (r.state == itemtexts::stateDownloaded && options_->removeAfterDownload) {
            // n_ follows the removal, so advance() does not take it for an edit and rescan, and
            // next_ follows the items that moved up. Removing item 3 with next_ at 6 sets next_ to
            // 5, where the former sixth item now stands.
            list_.remove(i);
            --n_;
            if (i < next_)
                --next_;
        } else {
            // Unchecked, the item is not fetched again when a rescan walks the list from the top.
            list_.setChecked(i, false);
            setState(i, r.state);
        }
    }
    tellItem(s);
    // The job may be the caller: it goes once the event loop is back.
    std::shared_ptr<ItemJob> gone(found->second.release());
    jobs_.erase(found);
    QTimer::singleShot(0, &loop_, [gone] {});
    changedSoon();
    advanceSoon();
}

void DownloadRun::advanceSoon()
{
    // However many calls come before the event loop is back, one advance() follows. The flag drops
    // before advance() runs, so an item that ends during it can post the next one.
    if (std::exchange(advancePosted_, true))
        return;
    QTimer::singleShot(0, &loop_, [this] {
        advancePosted_ = false;
        if (list_.count() != n_)  // edited while events ran
            rescan();
        advance();
    });
}

void DownloadRun::advance()
{
    while (running_) {
        // After a stop, or past the end of the list, nothing more starts. The jobs left each post
        // advance() when they end, and the call that finds jobs_ empty closes the run.
        if (!activity_.isDownloading || next_ > n_) {
            if (jobs_.empty())
                finishRun();
            return;
        }
        if (int(jobs_.size()) >= options_->limits.items)
            return;
        const int i = next_++;
        const DownloadItem& item = list_.item(i);
        // After a rescan the walk meets items already on their way, which are still checked; the
        // key lookup keeps them from starting twice.
        if (item.checked && !jobs_.contains(item.key))
            startItem(i);
        if (advancePosted_)
            return;  // the next item waits until pending events have run
        if (list_.count() != n_)
            rescan();
    }
}

void DownloadRun::rescan()
{
    // With 4 done, 1 failed, none not done and 6 still checked, planned_ becomes 11.
    n_ = list_.count();
    next_ = 1;
    // What ended is unchecked or gone; what is on its way and what is still to come is checked.
    planned_ = done_ + failed_ + notDone_ + list_.counts().checked;
}

void DownloadRun::startItem(int i)
{
    const DownloadItem& item = list_.item(i);
    ItemJob::Run& self = *this;
    // The job is in jobs_ before it starts, because ended() looks it up there by key and returns
    // early when it is missing.
    ItemJob& job = *jobs_.emplace(item.key, std::make_unique<ItemJob>(self, context_, options_, item, i)).first->second;
    job.start();
}

// Called once jobs_ is empty. The final status is taken before any observer is told, so one that
// starts a new run at once does not change the numbers the others get.
void DownloadRun::finishRun()
{
    running_ = false;
    activity_.isDownloading = false;
    temporaries_.keepOne();
    checkpoints_.stop();
    tick_.stop();
    dirty_.clear();
    const RunStatus end = status();
    for (RunObserver* observer : std::vector(observers_))
        observer->runChanged(end);
    for (RunObserver* observer : std::vector(observers_))
        observer->runEnded(end, stoppedByUser_);
}

ItemStatus DownloadRun::published(const ItemJob& item) const
{
    ItemStatus s = item.status();
    // Only an item without a result gets the measured rate; once it has ended, the last
    // measurement no longer applies.
    if (const auto rate = rates_.find(s.key); rate != rates_.end() && !s.result)
        s.rate = rate->second.perSecond;
    return s;
}

ItemStatus DownloadRun::waiting(const DownloadItem& item) const
{
    ItemStatus s;
    s.key = item.key;
    s.url = item.url();
    return s;
}

RunStatus DownloadRun::status() const
{
    RunStatus s;
    s.active = activity_.isDownloading;
    s.running = int(jobs_.size());
    s.done = done_;
    s.failed = failed_;
    s.notDone = notDone_;
    // planned_ may lag behind an edited list, so the total is never below what has been handled or
    // is on its way: with planned_ at 3, two done, one failed and one running, it is 4.
    s.total = std::max(planned_, done_ + failed_ + notDone_ + s.running);
    s.bytesIn = endedBytes_;
    s.bytesTotal = endedLength_;
    for (const auto& [key, job] : jobs_) {
        const ItemStatus item = published(*job);
        s.bytesIn += item.bytes;
        // A length below zero adds nothing, so bytesTotal covers the known lengths only.
        s.bytesTotal += std::max<qint64>(item.length, 0);
        s.rate += item.rate;
    }
    return s;
}

std::vector<ItemStatus> DownloadRun::items() const
{
    std::vector<ItemStatus> all;
    for (int i = 1; i <= list_.count(); ++i) {
        const DownloadItem& item = list_.item(i);
        // A job on its way comes before an ended entry, which matters for a restarted item, and
        // both come before the checkbox. Unchecked items with neither are left out.
        if (const auto job = jobs_.find(item.key); job != jobs_.end())
            all.push_back(published(*job->second));
        else if (const auto end = ended_.find(item.key); end != ended_.end())
            all.push_back(end->second);
        else if (item.checked)
            all.push_back(waiting(item));
    }
    return all;
}

std::optional<ItemStatus> DownloadRun::itemStatus(const QString& key) const
{
    if (const auto job = jobs_.find(key); job != jobs_.end())
        return published(*job->second);
    // An ended item is found here even after it was removed from the list, whereas items() walks
    // the list and no longer shows it.
    if (const auto end = ended_.find(key); end != ended_.end())
        return end->second;
    const int i = list_.indexOf(key);
    if (i == 0 || !list_.item(i).checked)
        return std::nullopt;
    return waiting(list_.item(i));
}

void DownloadRun::changedSoon()
{
    // A tick due within tickMs is left alone, so steady progress cannot keep putting it off. The
    // slower one that tick() sets for falling rates is brought forward.
    if (running_ && (!tick_.isActive() || tick_.remainingTime() > tickMs))
        tick_.start(tickMs);
}

void DownloadRun::tick()
{
    const qint64 now = clock_.elapsed();
    for (const auto& [key, job] : jobs_) {
        const ItemStatus& s = job->status();
        Rate& rate = rates_[key];
        // The first look at a job, or a byte count that went down, begins a new window with rate
        // zero; otherwise the difference would be meaningless or negative.
        if (rate.atMs < 0 || s.bytes < rate.bytes) {
            rate = {now, s.bytes, 0};
        } else if (now - rate.atMs >= rateWindowMs) {
            // From 500000 bytes at 1000 ms to 1700000 at 2200 ms, 1200000 * 1000 / 1200 gives
            // 1000000 bytes a second. Dividing by the real time keeps the rate right when a tick
            // comes late.
            rate.perSecond = (s.bytes - rate.bytes) * 1000 / (now - rate.atMs);
            rate.atMs = now;
            rate.bytes = s.bytes;
        }
    }
    // The set is emptied before anyone is told, so progress reported meanwhile is kept for the
    // next tick.
    for (const QString& key : std::exchange(dirty_, {})) {
        if (const auto job = jobs_.find(key); job != jobs_.end())
            tellItem(published(*job->second));
    }
    tellRun();
    // A rate falls when the bytes stop coming: it is looked at again a while later.
    if (std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job.second->status().bytes > 0; }))
        tick_.start(int(rateWindowMs));
}

void DownloadRun::tellItem(const ItemStatus& item)
{
    for (RunObserver* observer : std::vector(observers_))
        observer->itemChanged(item);
}

void DownloadRun::tellRun()
{
    // The status is taken once, so the observers all hear the same numbers even if one of them
    // changes the run.
    const RunStatus now = status();
    for (RunObserver* observer : std::vector(observers_))
        observer->runChanged(now);
}

}  // namespace quorvex
