#pragma once

#include "core/base/Failure.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorvex {

class Dispatch;
class DownloadList;
class Fetcher;
class RunHost;
struct Activity;
struct RuntimeSettings;

// The start button's captions: idle, and while a run is active.
inline const QString startButtonCaption = QStringLiteral("开始下载");
inline const QString stopButtonCaption = QStringLiteral("停止下载");

// The start button's work: walks the list from the top and downloads every checked HTTP or FTP
// item through the dispatch, writing each outcome into its state column. A second press while a
// run is active is how the user stops it.
class DownloadRun {
public:
    DownloadRun(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime, Fetcher& fetcher,
                Dispatch& dispatch);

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

    int retryCount() const { return retryCount_; }
    bool runHadFailures() const { return runHadFailures_; }

private:
    void run();
    // Index of the item with this key now that events have run; 0 when it left the list.
    int locate(int index, const QString& key);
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
};

}  // namespace quorvex
