#pragma once

#include "core/download/ItemContext.h"
#include "core/download/RunOptions.h"
#include "core/download/RunStatus.h"
#include "core/fetch/Fetcher.h"

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quorvex {

class KeptBytes;
class SpeedShare;
class TemporaryFile;
struct Continuation;
struct DownloadItem;

// One item of a run on its way, in steps (Step): a link analysis first when asked for, then the
// dispatch `下载方式选择` names the target, settles a clash, fetches into a temporary file of its
// own, stores and places the result. It is advanced by the end of each step, never by a wait of its
// own, so that many items can be on their way at once; what must be asked or waited for in place
// goes through the run's step queue, one at a time. Its options are the run's as it started.
class ItemJob : private FetchListener {
public:
    // What the item tells the run it belongs to, on the window thread.
    class Run {
    public:
        // The item's index in the list now, found by its key; 0 when it left the list.
        virtual int locate(ItemJob& item) = 0;
        // A step was entered, the bytes moved on, the item ended: status() tells.
        virtual void entered(ItemJob& item) = 0;
        virtual void progressed(ItemJob& item) = 0;
        virtual void ended(ItemJob& item) = 0;

    protected:
        ~Run() = default;
    };

    ItemJob(Run& run, ItemContext& context, std::shared_ptr<const RunOptions> options, const DownloadItem& item,
            int index);
    ~ItemJob() override;
    ItemJob(const ItemJob&) = delete;
    ItemJob& operator=(const ItemJob&) = delete;

    void start();
    // Ends the item as soon as its step allows: a transfer keeps its bytes as a stopped run keeps them.
    void stop();
    // While its transfer runs: what its file holds is recorded once its bytes are on disk, so that a
    // later run continues it.
    void checkpoint();

    const ItemStatus& status() const { return status_; }
    const QString& linkName() const { return linkName_; }
    int hint = 0;  // where the item stood last

private:
    // Runs f later only while this job lives: a stopped job may be gone when its turn comes.
    std::function<void()> guarded(std::function<void()> f);
    void enter(Step step);
    void analysed();
    void 下载方式选择();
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
    void waitToRetry(std::optional<std::chrono::seconds> retryAfter);
    void retry();
    void transferred(const FetchResult& result);
    // lettingGo: the file is kept for a later run from now on.
    void record(const Continuation& kept, bool lettingGo = false);
    void fetched(bool ok);
    // Checks the file against the digest given for its name, off this thread, before it is stored.
    void checkAndStore();
    // The digest given for the file, by the names it goes by; none when none is.
    std::optional<Digest> expectedDigest() const;
    void stored(bool ok);
    bool 保存下载文件到指定路径();
    // Moves the file to its target by the clash policy; a file that appeared there after the
    // check meets the policy again. Without asking allowed, a question is put off until the
    // step queue is free to ask it.
    void place(bool mayAsk);
    // A failure outside the fetch: errno's words on the error line.
    void failOutside(int error, const QString& text);
    // Ends the item: downloaded (or passed over for the clash policy), failed, not there, or stopped.
    void succeed(Reason reason = Reason::None);
    void fail();
    void end(ItemResult result, Step step);

    Run& run_;
    ItemContext& context_;
    const std::optional<PerItemOptions> own_;  // the item's own options, over the run's
    const std::shared_ptr<const RunOptions> options_;
    std::shared_ptr<SpeedShare> ownShare_;  // the item's own speed limit; none: the run's
    std::shared_ptr<char> life_ = std::make_shared<char>();
    ItemStatus status_;
    QString linkName_, fileType_;
    bool wasFailed_ = false;  // the list said "无法下载" as it started
    // extension_ is the item's type, which decides what a page is; fileExtension_ ends the target's
    // name, and is the server's when the file is named after the answer.
    QString extension_, fileExtension_, name_, folder_, target_;
    int order_ = 0;  // its number in the order targets settle in; 0 once through
    QByteArray contentType_;  // the answer's, for the charset of a page
    QString serverName_;      // the file name the answer gave, not yet cleaned
    bool nameAfterAnswer_ = false;
    bool claimed_ = false;
    int renameCount_ = 0;
    // Single-shot, made at the first retry: the item waits for it without holding up the others,
    // and never less than the wait, however early a timer fires.
    std::unique_ptr<QTimer> retryTimer_;
    QDeadlineTimer retryDue_;
    TemporaryFile* temporary_ = nullptr;
    std::shared_ptr<KeptBytes> kept_;
    Fetcher::Id fetch_ = 0;  // the fetch on its way
    std::optional<FetchResult> lastFetch_;  // how the last attempt ended
    QString failure_;                       // what failed outside a fetch, as the error line told it
    int failureCode_ = 0;
    quint64 recordedVersion_ = 0;
    bool recorded_ = false;  // a record of this item may exist
    std::optional<int> keptShare_;
    bool stopped_ = false;
    QString checksumMismatch_;  // "校验和不符：…" once the file was found to be another
    QString digest_;            // of the file as checked
};

}  // namespace quorvex
