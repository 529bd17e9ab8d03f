#pragma once

#include "core/base/Failure.h"
#include "core/download/ItemContext.h"
#include "core/download/ItemDetail.h"
#include "core/download/ItemJob.h"
#include "core/download/RunOptions.h"
#include "core/download/RunStatus.h"
#include "core/download/StepQueue.h"
#include "core/download/TargetReservations.h"
#include "core/download/TemporaryFilePool.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace quorvex {

class DownloadList;
class Fetcher;
class SpeedShare;
struct Activity;
struct DownloadItem;

// A run over the download list: it walks the list from the top and takes every checked item on its
// way (ItemJob), up to RunLimits::items at once, each found by its key when it ends, and writes
// each outcome into the item's state column; with one at a time it is the run item by item. It is
// driven by values and tells of itself in numbers: start() returns at once, and status() and the
// observers say how the run and each item go. The list's edits during a run are met: an item gone
// is passed over, the scan starts again from the top when the list changed, and checked items the
// list gains join the run.
class DownloadRun : public RunControl, private ItemJob::Run {
public:
    DownloadRun(DownloadList& list, Activity& activity, Fetcher& fetcher, RunHost& host);
    ~DownloadRun() override;

    void setInfoLibraryWriter(InfoLibraryWriter writer) { context_.writeInfoLibrary = std::move(writer); }
    void setPageFetcher(PageFetcher fetcher) { context_.fetchPage = std::move(fetcher); }
    void setLinkVerifier(LinkVerifier verify) { context_.verifyLink = std::move(verify); }
    void setRequestHeaderSource(RequestHeaderSource source) { context_.requestHeaders = std::move(source); }
    // Those who show items in detail (the window's lines, quorvexctl's).
    void addDetail(ItemDetail* detail);
    void removeDetail(ItemDetail* detail);

    // Starts a run over the list's checked items. False, with why, when a run is still on its way
    // or the list is empty.
    bool start(const RunOptions& options, QString* why = nullptr);
    // The limits for the items that start from now on; the speed limit holds at once.
    void setLimits(const RunLimits& limits);
    // The save folder of the items that start from now on: those on their way keep theirs.
    void setFolder(const QString& folder);
    // The options of the run going on, or of the last one.
    const RunOptions& options() const { return *options_; }
    // The last run had an item whose dispatch failed.
    bool hadFailures() const { return hadFailures_; }
    // A step the last run passed over: an item left the list while it was on its way.
    const std::optional<Failure>& passedOver() const { return passedOver_; }
    // The first item's temporary file: one left after an item that was not placed is removed by
    // the next item in it, the exit button or the end.
    TemporaryFile& temporaryFile() { return temporaries_.first(); }
    // The local clock the hours of the speed limit are read against.
    void setClock(std::function<QDateTime()> clock);

    RunStatus status() const override;
    std::vector<ItemStatus> items() const override;
    std::optional<ItemStatus> itemStatus(const QString& key) const override;
    void stop() override;
    bool stop(const QString& key) override;
    bool restart(const QString& key) override;
    void setItemsAtOnce(int items) override;
    void setSpeedLimit(const SpeedLimit& limit) override;
    void addObserver(RunObserver* observer) override;
    void removeObserver(RunObserver* observer) override;

private:
    class Details;  // tells every detail observer
    struct Rate {
        qint64 atMs = -1;
        qint64 bytes = 0;
        qint64 perSecond = 0;
    };

    // ItemJob::Run
    int locate(ItemJob& item) override;
    void entered(ItemJob& item) override;
    void progressed(ItemJob& item) override;
    void ended(ItemJob& item) override;

    // Starts items until the limit is reached or the list is through; ends the run when nothing
    // is left on its way.
    void advance();
    // The next items once pending events have run.
    void advanceSoon();
    void startItem(int index);
    // The list was edited while the run went on: the scan starts again from the top.
    void rescan();
    void finishRun();
    void setState(int index, const QString& state);
    ItemStatus published(const ItemJob& item) const;
    ItemStatus waiting(const DownloadItem& item) const;
    // What observers hear at most about 20 times a second: progress, and the run.
    void tick();
    void changedSoon();
    void tellItem(const ItemStatus& item);
    void tellRun();

    DownloadList& list_;
    Activity& activity_;
    Fetcher& fetcher_;
    std::unique_ptr<Details> details_;
    TemporaryFilePool temporaries_;
    TargetReservations targets_;
    StepQueue steps_;
    std::shared_ptr<SpeedShare> share_;
    ItemContext context_;
    std::shared_ptr<const RunOptions> options_;
    std::vector<RunObserver*> observers_;

    bool running_ = false;  // started and not ended: items may still be on their way after a stop
    bool stoppedByUser_ = false;
    bool hadFailures_ = false;
    std::optional<Failure> passedOver_;
    int n_ = 0;     // the list's count as the run knows it
    int next_ = 1;  // the next index to look at
    bool advancePosted_ = false;
    std::map<QString, std::unique_ptr<ItemJob>> jobs_;   // on their way, by key
    std::unordered_map<QString, ItemStatus> ended_;      // ended in this run
    std::unordered_map<QString, Rate> rates_;
    std::set<QString> dirty_;  // progress not told yet
    int planned_ = 0;          // items the run is to handle: those ended and those still checked
    int done_ = 0, failed_ = 0, notDone_ = 0;
    qint64 endedBytes_ = 0, endedLength_ = 0;
    QElapsedTimer clock_;
    QObject loop_;  // for calls from the event loop
    QTimer tick_;
    QTimer checkpoints_;  // runs while a run does
};

}  // namespace quorvex
