#pragma once

#include "core/download/DownloadRun.h"
#include "core/fetch/Transfer.h"

namespace quorvex {

class DownloadList;
class RunHost;
struct Activity;
namespace store {
class Database;
}

// What a download run needs, put together in one place for the window and for quorvexctl: the
// transfer and the run over the list, which stores pages into the database's info library.
class DownloadEngine {
public:
    DownloadEngine(DownloadList& list, Activity& activity, RunHost& host, store::Database& db);
    // Waits until the records of kept files are written.
    ~DownloadEngine();

    Transfer transfer;
    DownloadRun run;
};

}  // namespace quorvex
