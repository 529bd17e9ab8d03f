#pragma once

#include "core/desktop/Notifier.h"
#include "core/download/RunStatus.h"
#include "core/report/RunRecorder.h"

#include <QObject>

#include <memory>
#include <optional>

class QMessageBox;

namespace quorvex {

namespace desktop {
class AfterRunActions;
struct WindowRequest;
}  // namespace desktop

class DownLoadWebFiles;
class DownloadRun;
class StartPress;
class TrayIcon;

// The main window on the desktop: its icon in the tray, which tells a run's progress, the watch on
// the clipboard, the notification at the end of a run while the user looks elsewhere, and the
// requests another start of the program or quorvexctl hands over; and what "下载完成后" asks for
// once a press's runs have ended by themselves.
class DesktopWiring : public QObject, private RunObserver {
public:
    DesktopWiring(DownLoadWebFiles& window, DownloadRun& run, StartPress& press, RunRecorder& recorder);
    ~DesktopWiring() override;

    TrayIcon& trayIcon() { return *tray_; }
    desktop::Notifier& notifier() { return notifier_; }
    // Addresses to add, the links handed over to take, the window to come to the front.
    void takeRequest(const desktop::WindowRequest& request);
    // What follows a run, once one was asked for; null before.
    desktop::AfterRunActions* afterRun() { return afterRun_.get(); }

private:
    void itemChanged(const ItemStatus& item) override;
    void runEnded(const RunStatus& status, bool stoppedByUser) override;
    // The press's runs are through: the tray and, unless the user looks at the window, a notification.
    void pressEnded();
    void startAfterRun();
    // The command's facts are the report's, written on a thread of its own after the run.
    void runCommandOnceWritten();
    desktop::AfterRunActions& afterRunActions();
    void showNotice(int secondsLeft);
    void takeHandover();
    void clipboardChanged();

    DownLoadWebFiles& window_;
    DownloadRun& run_;
    desktop::Notifier notifier_;
    desktop::RunTally tally_;
    TrayIcon* tray_;
    // Made when first asked for: a window that never needs logind never connects to the system bus.
    std::unique_ptr<desktop::AfterRunActions> afterRun_;
    QMessageBox* noticeBox_ = nullptr;  // the count before suspending or powering off
    QString noticeWhat_;
    bool stopped_ = false;                  // the last run of the press was stopped by the user
    bool commandWaits_ = false;             // for the last run's report
    std::optional<ReportWritten> written_;  // the last run's
};

}  // namespace quorvex
