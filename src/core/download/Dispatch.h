#pragma once

#include "core/download/RunHost.h"
#include "core/download/TargetOrder.h"
#include "core/download/TemporaryFile.h"
#include "core/fetch/SpeedShare.h"
#include "core/net/Proxy.h"
#include "core/net/Tls.h"

#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QTimer;

namespace quorvex {

class Fetcher;
class ItemJob;
struct Activity;
struct RuntimeSettings;

// Writes one page into the info library: name, address, content. True when stored or already there.
using InfoLibraryWriter = std::function<bool(const QString& name, const QString& address, const QString& content)>;
// Loads url in the embedded browser and saves its markup into the open, empty file (the webpage
// method), through its descriptor only.
using PageFetcher = std::function<bool(const QString& url, int file)>;

// What every fetch of a run goes by; set at the run's start.
struct FetchSettings {
    int segments = 1;
    int perSite = 0;
    net::ProxySetup proxy;  // the environment's, until a run sets its own
    net::Trust trust;       // the system's store, until a run sets its own
    std::shared_ptr<SpeedShare> share = std::make_shared<SpeedShare>();
};

// What the items of a run share on their way (ItemJob): the options, the fetcher, the same-file
// choice, the temporary files, the targets being fetched, and the steps that wait in place — a
// question, a link analysis, a page in the browser — which run one at a time.
class Dispatch {
public:
    Dispatch(RunHost& host, Fetcher& fetcher, const RuntimeSettings& runtime);
    ~Dispatch();

    void setInfoLibraryWriter(InfoLibraryWriter writer) { writeInfoLibrary_ = std::move(writer); }
    void setPageFetcher(PageFetcher fetcher) { fetchPage_ = std::move(fetcher); }
    // The first item's temporary file: one left after an item that was not placed is removed by
    // the next item in it, the exit button or the end.
    TemporaryFile& temporaryFile() { return *temporaries_.front(); }
    // The other items' files go when their run ends.
    void keepOneTemporaryFile();
    // A new run: the same-file dialog starts again from its defaults, and the records of kept files
    // are looked at once.
    void newRun();

    // Runs step now when no other step is running, else after the steps before it.
    void whenFree(std::function<void()> step);

    // How often an item whose fetch failed for a cause that may pass is fetched again, and the wait
    // before the first retry; set for each run.
    void setRetries(int retries, std::chrono::milliseconds firstWait);
    // The stop of a run: every transfer ends, and so does every wait for a retry.
    void stop();

    FetchSettings fetching;
    int keptDays = 0;  // how long a file kept to be continued stays

private:
    friend class ItemJob;
    TemporaryFile* takeTemporaryFile();
    void giveBack(TemporaryFile* file);
    // Targets settle in the order the items started (TargetOrder): true when the item may take
    // its target now; otherwise retry runs, from the event loop, once an item before it that could
    // take the same name is through or named.
    bool mayClaim(int item, std::function<void()> retry);
    // Runs what the order returned, each from the event loop, in the order the items came.
    void wake(std::vector<std::function<void()>> retries);
    bool stopped(const Activity& activity) const;
    // While a job's transfer runs, what its file holds is recorded every few seconds.
    void transferring(ItemJob* job, bool on);
    // A retry's timer, which a stop fires at once.
    void waiting(QTimer* timer) { retryTimers_.insert(timer); }
    void doneWaiting(QTimer* timer) { retryTimers_.erase(timer); }

    RunHost& host_;
    Fetcher& fetcher_;
    const RuntimeSettings& runtime_;
    std::vector<std::unique_ptr<TemporaryFile>> temporaries_;
    std::set<size_t> free_;  // slots of temporaries_, the first one taken first
    TargetOrder order_;
    std::deque<std::function<void()>> steps_;
    bool inStep_ = false;
    InfoLibraryWriter writeInfoLibrary_;
    PageFetcher fetchPage_;
    SameFileChoice sameFile_;
    QSet<QString> records_;  // the names of the records of kept files: most items have none
    int retries_ = 0;
    std::chrono::milliseconds firstRetryWait_{0};
    std::set<QTimer*> retryTimers_;
    std::set<ItemJob*> transferring_;
    QTimer checkpoints_;  // runs while any job transfers
};

}  // namespace quorvex
