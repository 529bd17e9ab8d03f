#pragma once

#include "core/download/DownloadUi.h"
#include "core/download/RunOptions.h"
#include "core/download/RunHost.h"
#include "core/download/StartPress.h"
#include "core/probe/LinkAnalysis.h"

#include <functional>

class QWidget;

namespace quorvex {

// The counts and the speed limit of a run as the download settings have them.
RunLimits storedRunLimits();

struct Controls;
struct WindowState;

// The main window's side of a download run and of a link analysis: the options are read from its
// controls and settings at the press, the lines of both go to its labels and bar, questions are
// message boxes and dialogs over it.
class WindowRunHost : public RunHost, public PressFront, public DownloadUi, public AnalysisHost {
public:
    WindowRunHost(QWidget* window, Controls& ui, WindowState& state);

    std::function<void()> refresh;        // 数据显示
    std::function<void()> exit;           // the exit button
    std::function<void()> stopAnalysing;  // the stop of any analysis

    // Progress of a long load on the bar, painted at once: the load does not let events run.
    void showLoadProgress(int value, int maximum);

    // DownloadUi, and the lines an analysis shares with it
    void setStatusLine(const QString& text) override;
    void setConnectionLine(const QString& text) override;
    void setSizeLine(const QString& text) override;
    void setErrorLine(const QString& text) override;
    void setCaption(const QString& text) override;
    void setProgressMaximum(qint64 maximum) override;
    void setProgressValue(qint64 value) override;
    void setStartCaption(const QString& text) override;
    void refreshCounts() override;

    // AnalysisHost
    void setProgressCaption(const QString& text) override;
    void setStateCaption(const QString& text) override;

    // RunHost
    bool askYesNo(const QString& question) override;
    SameFileChoice askSameFile(const SameFileChoice& current) override;
    bool chooseArticleType() override;

    // PressFront
    QString folderBoxText() const override;
    void setFolderBoxText(const QString& text) override;
    void focusFolderBox() override;
    void setSaveFolder(const QString& folder) override;
    bool storeInInfoLibrary() const override;
    RunOptions runOptions() const override;
    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    void showWarning(const QString& text) override;
    void stopAnalysis() override;
    void pressExit() override;

private:
    QWidget* window_;
    Controls& ui_;
    WindowState& state_;
    qint64 progressScale_ = 1;  // the bar counts in int: larger sizes are shown in steps of this many bytes
};

}  // namespace quorvex
