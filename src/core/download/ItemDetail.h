#pragma once

#include "core/download/RunStatus.h"
#include "core/fetch/Fetcher.h"

#include <QString>

#include <chrono>

namespace quorvex {

// What a front end that shows one item in detail hears beside its status, as the item goes: the
// window's lines while one item goes at a time, and quorvexctl's. Told on the window thread.
class ItemDetail {
public:
    virtual ~ItemDetail() = default;
    // The item's transfer starts: where it stands in the list now, its link name, and the target it
    // is to go to (for an answer that names the file, the name its address gives).
    virtual void transferStarts(const ItemStatus& /*item*/, int /*index*/, const QString& /*linkName*/,
                                const QString& /*target*/)
    {
    }
    // Each attempt's fetch as it goes, and how it ended.
    virtual void fetchPhase(const ItemStatus& /*item*/, FetchPhase /*phase*/) {}
    virtual void fetchConnections(const ItemStatus& /*item*/, int /*count*/) {}
    virtual void fetchLength(const ItemStatus& /*item*/, qint64 /*length*/) {}
    virtual void fetchProgress(const ItemStatus& /*item*/, qint64 /*received*/, qint64 /*length*/) {}
    virtual void fetchEnded(const ItemStatus& /*item*/, const FetchResult& /*result*/) {}
    // A fetch failed for a cause that may pass: the attempt-th retry follows after wait.
    virtual void retryWaits(const ItemStatus& /*item*/, int /*attempt*/, std::chrono::milliseconds /*wait*/) {}
    // What failed outside a fetch (a folder, the temporary file), as the error line tells it.
    virtual void failedOutside(const ItemStatus& /*item*/, const QString& /*error*/) {}
    // Told once a run: the process ran out of file descriptors, the transfers go on with fewer connections.
    virtual void outOfFiles() {}
};

}  // namespace quorvex
