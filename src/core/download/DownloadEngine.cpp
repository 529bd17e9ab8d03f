#include "core/download/DownloadEngine.h"

#include "core/download/Records.h"
#include "core/download/RunHost.h"
#include "core/settings/Settings.h"
#include "core/store/InfoLibrary.h"

namespace quorvex {

DownloadEngine::DownloadEngine(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime,
                               store::Database& db)
    : dispatch(host, transfer, runtime),
      run(host, list, activity, runtime, transfer, dispatch)
{
    dispatch.setInfoLibraryWriter([&db, &runtime](const QString& name, const QString& address, const QString& content) {
        return store::写入Vantro资料数据库(db, name, address, content, runtime.currentArticleType);
    });
}

DownloadEngine::~DownloadEngine()
{
    resume::settle();
}

}  // namespace quorvex
