#pragma once

#include "core/download/Dispatch.h"
#include "core/download/DownloadRun.h"
#include "core/fetch/Transfer.h"

namespace quorvex {

class DownloadList;
class RunHost;
struct Activity;
struct RuntimeSettings;
namespace store {
class Database;
}

// What a download run needs, put together in one place for the window and for quorvexctl: the
// transfer, the dispatch that names and stores each item (pages into the database's info library
// under the current article type) and the run over the list.
class DownloadEngine {
public:
    DownloadEngine(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime,
                   store::Database& db);
    // Waits until the records of kept files are written.
    ~DownloadEngine();

    Transfer transfer;
    Dispatch dispatch;
    DownloadRun run;
};

}  // namespace quorvex
