#pragma once

#include <QString>

// The download-state and file-size vocabularies of the list. Leading blanks belong to the texts.
namespace quorvex::itemtexts {

inline const QString blank = QStringLiteral(" ");

inline const QString stateRetry = QStringLiteral("重新下载");
inline const QString statePreparing = QStringLiteral(" 准备下载");
inline const QString stateAnalysing = QStringLiteral(" 正在分析");
inline const QString stateDownloading = QStringLiteral(" 正在下载");
// While an item waits for its retry.
inline const QString stateRetryWait = QStringLiteral(" 等待重试");
inline const QString stateDownloaded = QStringLiteral("已经下载");
inline const QString stateFailed = QStringLiteral("无法下载");
inline const QString stateNotDownloaded = QStringLiteral("没有下载");
// Stopped on its own by the user, its bytes kept, out of the runs until continued.
inline const QString statePaused = QStringLiteral("已暂停");

inline const QString sizeExistsUnknown = QStringLiteral("存在/不知道");
inline const QString sizeMissing = QStringLiteral("不存在");
inline const QString sizeUnknown = QStringLiteral("不知道");
// An item whose unfinished file is kept to be continued: the share of the whole it holds.
inline const QString sizeKept = QStringLiteral("已下载 %1%");
inline bool isSizeKept(const QString& size)
{
    return size.startsWith(QStringLiteral("已下载 ")) && size.endsWith(QLatin1Char('%'));
}

}  // namespace quorvex::itemtexts
