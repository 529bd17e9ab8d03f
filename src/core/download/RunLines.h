#pragma once

#include "core/download/FetchLines.h"
#include "core/download/ItemDetail.h"
#include "core/download/RunStatus.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace quorvex {

class DownloadList;
class DownloadRun;
class DownloadUi;

// The start button's captions: idle, and while a run is active.
inline const QString startButtonCaption = QStringLiteral("开始下载");
inline const QString stopButtonCaption = QStringLiteral("停止下载");
// The window's texts while more than one item is on its way.
inline const QString runningItemsText = QStringLiteral("正在同时下载 %1 个文件");
// The whole run: the items ended of those it is to handle, and then the bytes it has received.
inline const QString runItemsText = QStringLiteral("已完成 %1/%2");
inline const QString runBytesText = QStringLiteral("，%1 KB");
// An item's size column while its transfer waits for a connection.
inline const QString waitingForConnectionText = QStringLiteral("等待连接");
inline const QString connectionsText = QStringLiteral(" 已连接：");
inline const QString connectionsSeparator = QStringLiteral("、");
// An item waits for its retry: the retry's number, then the seconds to wait.
inline const QString retryWaitText = QStringLiteral("第 %1 次重试，%2 秒后开始");
// The process ran out of file descriptors: the transfers go on with fewer connections.
inline const QString outOfFilesText = QStringLiteral("打开的文件太多，已减少同时连接");

// "第 2 次重试，5 秒后开始": the wait in whole seconds, rounded up.
QString retryWaitLine(int attempt, std::chrono::milliseconds wait);
// "已完成 12/50": the items of a run that ended, of those it is to handle.
QString itemsDone(const RunStatus& run);

// The window's lines of a run, derived from its status and its items' detail: the start button's
// caption, the status, connection, size and error lines, the bar and the counters. While one item
// goes at a time they tell of that item, its connection's steps and its size; while more go at
// once they tell of the whole run, and each item's size column tells its own progress.
class RunLines : public RunObserver, public ItemDetail {
public:
    RunLines(DownloadRun& run, DownloadList& list, DownloadUi& ui);
    ~RunLines() override;

    void runChanged(const RunStatus& run) override;
    void itemChanged(const ItemStatus& item) override;
    void runEnded(const RunStatus& run, bool stoppedByUser) override;

    void transferStarts(const ItemStatus& item, int index, const QString& linkName, const QString& target) override;
    void fetchPhase(const ItemStatus& item, FetchPhase phase) override;
    void fetchConnections(const ItemStatus& item, int count) override;
    void fetchLength(const ItemStatus& item, qint64 length) override;
    void fetchProgress(const ItemStatus& item, qint64 received, qint64 length) override;
    void fetchEnded(const ItemStatus& item, const FetchResult& result) override;
    void retryWaits(const ItemStatus& item, int attempt, std::chrono::milliseconds wait) override;
    void failedOutside(const ItemStatus& item, const QString& error) override;
    void outOfFiles() override;

private:
    class Column;  // an item's size column, as its fetch's size line
    struct Going {
        std::unique_ptr<Column> column;  // while more go at once
        std::unique_ptr<FetchLines> lines;
        ItemStatus status;
    };
    bool oneAtATime() const;
    // The lines of the item's fetch; none when the item is not on its way.
    FetchLines* linesOf(const ItemStatus& item);
    QString linkNameOf(const QString& key) const;
    void writeTotals(const RunStatus& run);
    void showEnd();

    DownloadRun& run_;
    DownloadList& list_;
    DownloadUi& ui_;
    bool inRun_ = false;
    std::map<QString, Going> going_;
};

}  // namespace quorvex
