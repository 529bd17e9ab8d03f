#pragma once

#include "core/desktop/Notifier.h"
#include "core/download/RunStatus.h"

#include <QObject>

namespace quorvex {

namespace desktop {
struct WindowRequest;
}

class DownLoadWebFiles;
class DownloadRun;
class StartPress;
class TrayIcon;

// The main window on the desktop: its icon in the tray, which tells a run's progress, the watch on
// the clipboard, the notification at the end of a run while the user looks elsewhere, and the
// requests another start of the program or quorvexctl hands over.
class DesktopWiring : public QObject, private RunObserver {
public:
    DesktopWiring(DownLoadWebFiles& window, DownloadRun& run, StartPress& press);
    ~DesktopWiring() override;

    TrayIcon& trayIcon() { return *tray_; }
    desktop::Notifier& notifier() { return notifier_; }
    // Addresses to add, the links handed over to take, the window to come to the front.
    void takeRequest(const desktop::WindowRequest& request);

private:
    void itemChanged(const ItemStatus& item) override;
    // The press's runs are through: the tray and, unless the user looks at the window, a notification.
    void pressEnded();
    void takeHandover();
    void clipboardChanged();

    DownLoadWebFiles& window_;
    DownloadRun& run_;
    desktop::Notifier notifier_;
    desktop::RunTally tally_;
    TrayIcon* tray_;
};

}  // namespace quorvex
