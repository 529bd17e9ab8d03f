#pragma once

#include "core/download/RunOptions.h"
#include "core/download/RunStatus.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quorvex {

class DownloadList;
class DownloadRun;
class RunHost;

// What the start button's press reads and tells in its front end: the folder box, the options of
// the run as they stand at the press, the messages, and the analysis and exit it may end with.
class PressFront {
public:
    virtual ~PressFront() = default;
    virtual QString folderBoxText() const = 0;  // Combo1
    virtual void setFolderBoxText(const QString& text) = 0;
    virtual void focusFolderBox() = 0;
    virtual void setSaveFolder(const QString& folder) = 0;
    // "存入『Vantro资料库』": the article type is asked for at every press.
    virtual bool storeInInfoLibrary() const = 0;
    // Everything but the folder, which the press makes.
    virtual RunOptions runOptions() const = 0;
    virtual void showError(const QString& text) = 0;
    virtual void showInformation(const QString& text) = 0;
    virtual void showWarning(const QString& text) = 0;
    // The stop of any link analysis.
    virtual void stopAnalysis() = 0;
    // The exit button's action: closes the window when nothing runs.
    virtual void pressExit() = 0;
};

// The start button's work, whatever its caption: it makes the save folder, asks for the article
// type, and then either asks whether the active run is to stop or starts a run. A run it started
// that ended by itself may close the window, or start up to two further runs over the items that
// failed; else a step it passed over is told.
class StartPress : private RunObserver {
public:
    StartPress(DownloadRun& run, DownloadList& list, RunHost& host, PressFront& front);
    ~StartPress() override;

    void press();
    // The mouse went down on the start button: the user, not a retry, starts the next run.
    void resetRetryCount() { retryCount_ = 0; }
    int retryCount() const { return retryCount_; }
    // A run this press started, or one of its retries, is on its way.
    bool busy() const { return pressed_ || pending_; }
    // Told once a press's runs are through: ended by themselves, with no retry to follow, or stopped.
    std::function<void()> onEnded;

private:
    void runEnded(const RunStatus& run, bool stoppedByUser) override;
    void afterRun(bool stopped);

    DownloadRun& run_;
    DownloadList& list_;
    RunHost& host_;
    PressFront& front_;
    int retryCount_ = 0;
    bool pressed_ = false;  // the run going on is this press's
    bool pending_ = false;  // the end of one is still to be dealt with
    QObject loop_;          // for calls from the event loop
};

}  // namespace quorvex
