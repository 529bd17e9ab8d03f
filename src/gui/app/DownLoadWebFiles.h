#pragma once

#include "core/base/Failure.h"
#include "gui/app/ScheduledStart.h"
#include "gui/app/WindowControls.h"
#include "gui/common/CommandContext.h"

#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvex {

namespace browser {
class Page;
}

class AnalysisCommands;
class AnimatedCursor;
class DesktopWiring;
class DownloadEngine;
class DownloadLibraryCommands;
class DownloadRun;
class ExportCommands;
class ListToolsCommands;
class PauseCommands;
class RemoteWiring;
class ReportCommands;
class RunRecorder;
class RunLines;
class SaveFolderPanel;
class StartPress;
class TemporaryFile;
class WebpageMethod;
class WindowRunHost;
struct WindowState;

// The main window "Quorvex－Vantro外部下载": the download list, the destination and naming choices,
// the save folder panel and the status lines of a run. Constructing it runs the start-up.
class DownLoadWebFiles : public QWidget {
    Q_OBJECT
public:
    explicit DownLoadWebFiles(WindowState& state, QWidget* parent = nullptr);
    ~DownLoadWebFiles() override;

    WindowState& state() { return state_; }
    const WindowState& state() const { return state_; }
    const Controls& controls() const { return ui_; }
    // What the menu groups' commands work on.
    const CommandContext& commandContext() const { return context_; }

    // Recounts the list and writes the three counters.
    void 数据显示();
    // Adds each text as a pasted address would be added, then refreshes the counters.
    void addPastedUrls(const QStringList& texts);
    void bringToFront();

    // The webpage method, on the browser pane. The pane's view is made when it is first needed.
    WebpageMethod& webpageMethod() { return *webpage_; }
    void bringListToFront();
    void bringBrowserToFront();

    // The download run and the start button's press, and the window's side of them.
    DownloadRun& run();
    StartPress& startPress() { return *press_; }
    WindowRunHost& runHost() { return *host_; }
    // The file a fetch goes into before it is placed; the exit button removes it.
    TemporaryFile& temporaryFile();

    // The desktop's side: the tray icon, the clipboard watch, end-of-run notifications and the
    // requests of another start.
    DesktopWiring& desktop() { return *desktop_; }
    // aria2's JSON-RPC, as the settings of "远程控制" say.
    RemoteWiring& remote() { return *remote_; }

    // The local time that a timed start ("定时开始") waits for is read on this clock.
    void setClock(std::function<QDateTime()> clock) { scheduledStart_->setClock(std::move(clock)); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void wire();
    void startUp();
    std::optional<Failure> openDatabase();
    std::optional<Failure> loadTransitionList();
    // The start button's press: a timed start waits for its time.
    void startPressed();
    void loadCursor();
    void cleanUp();
    // The browser pane's view and its page; nullptr, after a message, when the browser cannot start.
    browser::Page* makeBrowserPane();

    void exitClicked();
    void switchClicked();
    void listDoubleClicked();
    void showOptions();
    void destinationFolderClicked();
    void destinationLibraryClicked();

    WindowState& state_;
    Controls ui_{};
    CommandContext context_;
    std::unique_ptr<WindowRunHost> host_;
    std::unique_ptr<SaveFolderPanel> saveFolderPanel_;
    std::unique_ptr<DownloadLibraryCommands> library_;
    std::unique_ptr<ListToolsCommands> tools_;
    std::unique_ptr<ExportCommands> exports_;
    std::unique_ptr<AnalysisCommands> analysis_;
    std::unique_ptr<ReportCommands> reports_;
    std::unique_ptr<DownloadEngine> engine_;
    std::unique_ptr<RunRecorder> recorder_;  // written at each run's end
    std::unique_ptr<StartPress> press_;
    std::unique_ptr<RunLines> lines_;
    std::unique_ptr<WebpageMethod> webpage_;
    AnimatedCursor* cursor_;
    std::unique_ptr<DesktopWiring> desktop_;  // goes before the run it listens to
    std::unique_ptr<PauseCommands> pauses_;
    std::unique_ptr<RemoteWiring> remote_;  // goes before the run it steers
    ScheduledStart* scheduledStart_ = nullptr;
};

}  // namespace quorvex
