#pragma once

#include "core/download/SpeedLimit.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quorvex {

// Where one item of a run is.
enum class Step {
    Waiting,         // checked, not started yet (or waiting for a connection)
    Naming,
    Claiming,
    Probing,         // the link analysis before the transfer
    Transferring,
    WaitingToRetry,
    Storing,
    Placing,
    Done,
    Failed,
    Stopped,         // stopped by the user, the run's stop or its own; its bytes are kept
};

// Why an item ended as it did.
enum class Reason {
    None,
    NotFound,       // 404, 410, an FTP 550, a probe's "不存在"
    Refused,        // connection refused or reset, 401/403
    TimedOut,
    ServerError,    // 5xx, 429 and the like: httpStatus tells
    Disk,           // a write failed (errno in code)
    Certificate,
    RangeMismatch,  // the server's range did not answer what was asked
    NoHost,
    BadAddress,
    Skipped,        // the target exists and the policy is to skip
    Stopped,
    Other,
    Checksum,  // the file is not what its digest says: nothing placed, nothing kept
};

struct ItemResult {
    QString state;  // "已经下载", "无法下载" or "没有下载", as the list shows it
    Reason reason = Reason::None;
    int code = 0;        // curl's code, or errno for Disk
    int httpStatus = 0;  // the final answer's status, 0 when none came
    QString text;        // the reason as the user reads it: Chinese first, then the library's text
    QString target;      // where the file went or was to go; empty when it never got that far
    std::optional<int> keptShare;  // percent of the whole a transfer that ended unfinished kept
    qint64 held = 0;  // bytes of the resource the file held as the last attempt ended, kept ones included
    QString digest;   // of the file placed, "sha-256=<hex>", when it was checked against one
};

// An end told by its state and reason alone.
inline ItemResult itemResult(QString state, Reason reason)
{
    ItemResult result;
    result.state = std::move(state);
    result.reason = reason;
    return result;
}

struct ItemStatus {
    QString key;  // the list's key: URL immediately followed by the link name
    QString url;
    Step step = Step::Waiting;
    qint64 bytes = 0;
    qint64 length = -1;  // -1 while unknown
    qint64 rate = 0;     // bytes a second
    int connections = 0;
    int attempts = 0;
    std::optional<ItemResult> result;  // set once the item ended
};

struct RunStatus {
    bool active = false;
    int running = 0, done = 0, failed = 0, notDone = 0, total = 0;
    qint64 bytesIn = 0, bytesTotal = 0, rate = 0;
};

// What a front end hears of a run: numbers and enums, never texts to parse.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // At the start, at the end and at most about 20 times a second between.
    virtual void runChanged(const RunStatus&) {}
    // A step entered, progress (throttled like runChanged), the end with its result.
    virtual void itemChanged(const ItemStatus&) {}
    virtual void runEnded(const RunStatus&, bool /*stoppedByUser*/) {}
};

// How every front end steers a run: the window, quorvexctl, the RPC and the browser host.
class RunControl {
public:
    virtual ~RunControl() = default;
    virtual RunStatus status() const = 0;
    // Every item the run knows (on its way, waiting, ended in this run), in list order.
    virtual std::vector<ItemStatus> items() const = 0;
    virtual std::optional<ItemStatus> itemStatus(const QString& key) const = 0;
    // Every item, as the stop press does.
    virtual void stop() = 0;
    // One item: it keeps its bytes as a stopped run does; false when the run does not hold it.
    virtual bool stop(const QString& key) = 0;
    // A stopped, failed or paused item back into the run (a run is started for it when none is going).
    virtual bool restart(const QString& key) = 0;
    // Counts and speed limit for what starts from now on (the RPC's changeGlobalOption).
    virtual void setItemsAtOnce(int items) = 0;
    virtual void setSpeedLimit(const SpeedLimit& limit) = 0;
    // The save folder of the items that start from now on (the RPC's global dir).
    virtual void setFolder(const QString& folder) = 0;
    virtual void addObserver(RunObserver* observer) = 0;
    virtual void removeObserver(RunObserver* observer) = 0;
};

}  // namespace quorvex
