#include "core/download/DownloadEngine.h"

#include "core/download/RunHost.h"
#include "core/settings/Settings.h"
#include "core/store/InfoLibrary.h"

#include <QTime>

namespace quorvex {

QString newTempFileName()
{
    return QStringLiteral("Down_") + QTime::currentTime().toString(QStringLiteral("HHmmss")) + QStringLiteral(".dat");
}

DownloadEngine::DownloadEngine(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime,
                               store::Database& db, const QString& tempFileName)
    : transfer(host, activity), dispatch(host, transfer, runtime, tempFileName),
      run(host, list, activity, runtime, transfer, dispatch)
{
    dispatch.setInfoLibraryWriter([&db, &runtime](const QString& name, const QString& address, const QString& content) {
        return store::写入Vantro资料数据库(db, name, address, content, runtime.currentArticleType);
    });
}

}  // namespace quorvex
