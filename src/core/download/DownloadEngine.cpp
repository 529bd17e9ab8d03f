#include "core/download/DownloadEngine.h"

#include "core/download/Records.h"
#include "core/store/InfoLibrary.h"
#include "core/store/ItemHeaders.h"

namespace quorvex {

DownloadEngine::DownloadEngine(DownloadList& list, Activity& activity, RunHost& host, store::Database& db)
    : run(list, activity, transfer, host)
{
    run.setInfoLibraryWriter(
        [&db](const QString& name, const QString& address, const QString& content, const QString& type) {
            return store::写入Vantro资料数据库(db, name, address, content, type);
        });
    run.setRequestHeaderSource(
        [&db](const QString& key, const QString& url) { return store::requestHeaderLines(db, key, url); });
}

DownloadEngine::~DownloadEngine()
{
    resume::settle();
}

}  // namespace quorvex
