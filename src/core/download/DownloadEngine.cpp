#include "core/download/DownloadEngine.h"

#include "core/download/Records.h"
#include "core/remote/RemoteOptions.h"
#include "core/store/InfoLibrary.h"

namespace quorvex {

DownloadEngine::DownloadEngine(DownloadList& list, Activity& activity, RunHost& host, store::Database& db)
    : run(list, activity, transfer, host)
{
    run.setInfoLibraryWriter(
        [&db](const QString& name, const QString& address, const QString& content, const QString& type) {
            return store::写入Vantro资料数据库(db, name, address, content, type);
        });
    // Items brought by the browser or the remote control carry their own headers, folder and name.
    run.setItemOptions(remote::keptItemOptions(db));
}

DownloadEngine::~DownloadEngine()
{
    resume::settle();
}

}  // namespace quorvex
