#pragma once

#include "core/download/FetchLines.h"
#include "core/fetch/Fetcher.h"

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quorvex {

class Dispatch;
class DownloadUi;
class KeptBytes;
struct Continuation;
class TemporaryFile;
struct Activity;

// One item of a run on its way through the dispatch `下载方式选择`: it names the target, settles a
// clash, fetches into a temporary file of its own, stores and places the result. It is advanced
// by the end of each step, never by a wait of its own, so that many items can be on their way at
// once; what must be asked or waited for in place goes through the dispatch, one step at a time.
class ItemJob : private FetchListener {
public:
    // done is told once whether the item was fetched and stored, or passed over because its target
    // exists and the policy is to skip.
    ItemJob(Dispatch& dispatch, DownloadUi& ui, const Activity& activity, const QString& url, const QString& linkName,
            const QString& fileType, std::function<void(bool)> done);
    ~ItemJob() override;
    ItemJob(const ItemJob&) = delete;
    ItemJob& operator=(const ItemJob&) = delete;

    void 下载方式选择();
    // Where the item was to go; empty when it failed before it had a target.
    const QString& target() const { return target_; }
    // The share of the whole, in percent, that a transfer that ended unfinished kept for the next run.
    std::optional<int> keptShare() const { return keptShare_; }

    // A fetch failed for a cause that may pass: the attempt-th retry follows after wait.
    std::function<void(int attempt, std::chrono::milliseconds wait)> onRetryWait;
    // The wait is over: the item is fetched again.
    std::function<void()> onRetryStart;

private:
    friend class Dispatch;  // records every running job's file on one timer
    // Takes the target once no item before it could still take the same name, and settles a clash.
    void claim();
    void fetch();
    // Takes the file an earlier run kept for this item, if it still is that file; what it holds.
    std::optional<Continuation> takeKeptFile();
    // Fetches with the download method from what the file holds; a failure that may pass is
    // fetched again after a wait, as often as the run allows, from what the failed attempt kept.
    void LvDownloadFile();
    void fetchPhase(FetchPhase phase) override;
    void fetchConnections(int count) override;
    void fetchLength(qint64 length) override;
    void fetchProgress(qint64 received, qint64 length) override;
    void fetchEnded(const FetchResult& result) override;
    // The stop of the run: the fetch ends as a stopped one.
    void stopFetch();
    void waitToRetry(std::optional<std::chrono::seconds> retryAfter);
    void retry();
    void transferred(const FetchResult& result);
    // Records what the file holds, once its bytes are on disk, so that a later run continues it.
    void checkpoint();
    void record(const Continuation& kept);
    void fetched(bool ok);
    void stored(bool ok);
    bool 保存下载文件到指定路径();
    // Moves the file to its target by the clash policy; a file that appeared there after the
    // check meets the policy again. Without asking allowed, a question is put off until the
    // dispatch is free to ask it.
    void place(bool mayAsk);
    void finish(bool ok);

    Dispatch& dispatch_;
    DownloadUi& ui_;
    const Activity& activity_;
    const QString url_, linkName_, fileType_;
    std::function<void(bool)> done_;
    // extension_ is the item's type, which decides what a page is; fileExtension_ ends the target's
    // name, and is the server's when the file is named after the answer.
    QString extension_, fileExtension_, name_, folder_, target_;
    int order_ = 0;  // its number in the order targets settle in; 0 once through
    QByteArray contentType_;  // the answer's, for the charset of a page
    QString serverName_;      // the file name the answer gave, not yet cleaned
    bool nameAfterAnswer_ = false;
    int renameCount_ = 0;
    int retries_ = 0;  // made so far
    // Single-shot, made at the first retry: the item waits for it without holding up the others,
    // and never less than the wait, however early a timer fires.
    std::unique_ptr<QTimer> retryTimer_;
    QDeadlineTimer retryDue_;
    TemporaryFile* temporary_ = nullptr;
    std::shared_ptr<KeptBytes> kept_;
    Fetcher::Id fetch_ = 0;  // the fetch on its way
    std::optional<FetchLines> lines_;
    quint64 recordedVersion_ = 0;
    bool recorded_ = false;  // a record of this item may exist
    std::optional<int> keptShare_;
    bool finished_ = false;
};

}  // namespace quorvex
