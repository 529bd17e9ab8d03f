#pragma once

#include "core/base/Failure.h"
#include "core/download/RunHost.h"

#include <QString>

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvex {

class Dispatch;
class DownloadList;
class Fetcher;
class ItemJob;
class RunHost;
class Wait;
struct Activity;
struct RuntimeSettings;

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
// The process ran out of file descriptors: the transfers go on with fewer connections.
inline const QString outOfFilesText = QStringLiteral("打开的文件太多，已减少同时连接");
// An item waits for its retry: the retry's number, then the seconds to wait.
inline const QString retryWaitText = QStringLiteral("第 %1 次重试，%2 秒后开始");

// The start button's work: walks the list from the top and downloads every checked HTTP, HTTPS or FTP
// item through the dispatch, writing each outcome into its state column. A second press while a
// run is active is how the user stops it. The run keeps up to RunLimits::items items on their way
// (ItemJob), each found by its key when it ends; with one at a time it is the run item by item.
class DownloadRun {
public:
    DownloadRun(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime, Fetcher& fetcher,
                Dispatch& dispatch);
    ~DownloadRun();

    // A press of the start button, whatever its caption.
    void press();
    // The mouse went down on the start button: the user, not a retry, starts the next run.
    void resetRetryCount() { retryCount_ = 0; }

    // An item about to be fetched, and one that ended with its final state, for a front end that
    // reports items as they go.
    struct ItemStart {
        QString key;
        QString url;
        QString linkName;
    };
    std::function<void(const ItemStart&)> onItemStart;
    struct ItemEnd {
        QString key;
        QString url;
        QString state;
        QString target;  // where the file went or was to go; empty when it never got that far
    };
    std::function<void(const ItemEnd&)> onItemEnd;
    // An item whose fetch failed for a cause that may pass waits for its retry, as text tells.
    struct ItemRetry {
        QString key;
        QString url;
        QString text;
    };
    std::function<void(const ItemRetry&)> onItemRetry;

    int retryCount() const { return retryCount_; }
    bool runHadFailures() const { return runHadFailures_; }
    // "已完成 12/50": the items of this run that ended, of those it is to handle.
    QString itemsDone() const;

private:
    struct Running;
    class ItemLines;

    void run();
    // Starts items until the limit is reached or the list is through; ends the run when nothing
    // is left on its way.
    void advance();
    // After an item ended: the counts, then the next items once pending events have run.
    void afterItem();
    void startItem(int index);
    void analysed(Running& item);
    void itemEnded(const QString& key, bool ok);
    void drop(const QString& key);
    // The list was edited while the run went on: the scan starts again from the top.
    void rescan();
    // The window's lines of the whole run and its counters, at most about 20 times a second while
    // more than one item is on its way; and at the run's end, what a run one item at a time shows.
    void showTotals();
    void writeTotals();
    void showEnd();
    // Index of the item now that events have run, found by its key and kept as its hint; 0 when
    // it left the list.
    int locate(Running& item);
    void setState(int index, const QString& state);
    void ended(const QString& key, const QString& url, const QString& state, const QString& target = {});

    RunHost& host_;
    DownloadList& list_;
    Activity& activity_;
    const RuntimeSettings& runtime_;
    Fetcher& fetcher_;
    Dispatch& dispatch_;
    bool runHadFailures_ = false;
    int retryCount_ = 0;
    std::optional<Failure> lastPassedOver_;

    RunLimits limits_;
    int n_ = 0;     // the list's count as the run knows it
    int next_ = 1;  // the next index to look at
    bool running_ = false;
    bool advancePosted_ = false;
    Wait* wait_ = nullptr;
    std::map<QString, std::unique_ptr<Running>> items_;  // on their way, by key
    QObject context_;                                    // for calls from the event loop
    QTimer totals_;
    int planned_ = 0;       // items the run is to handle: those ended and those still checked
    int done_ = 0;          // items ended
    qint64 doneBytes_ = 0;  // what the ended items received
};

}  // namespace quorvex
