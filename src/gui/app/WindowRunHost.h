#pragma once

#include "core/download/RunHost.h"
#include "core/probe/LinkAnalysis.h"

#include <functional>

class QWidget;

namespace quorvex {

struct Controls;
struct WindowState;

// The main window's side of a download run and of a link analysis: the options are read from its
// controls, the lines of both go to its labels and bar, questions are message boxes over it.
class WindowRunHost : public RunHost, public AnalysisHost {
public:
    WindowRunHost(QWidget* window, Controls& ui, WindowState& state);

    std::function<void()> refresh;          // 数据显示
    std::function<void()> exit;             // the exit button
    std::function<void(int index)> verify;  // link analysis of one item before its transfer
    std::function<void()> stopAnalysing;    // the stop of any analysis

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

    // AnalysisHost
    void setProgressCaption(const QString& text) override;
    void setStateCaption(const QString& text) override;

    // RunHost
    QString folderBoxText() const override;
    void setFolderBoxText(const QString& text) override;
    void focusFolderBox() override;
    QString saveFolder() const override;
    void setSaveFolder(const QString& folder) override;
    bool storeInFolder() const override;
    bool storeInInfoLibrary() const override;
    bool analyseFirst() const override;
    bool removeAfterDownload() const override;
    bool createTree() const override;
    ClashPolicy clashPolicy() const override;
    NameSource nameSource() const override;
    RunLimits runLimits() const override;
    QString caCertificateFile() const override;
    QString startCaption() const override;
    void setStartCaption(const QString& text) override;
    bool askYesNo(const QString& question) override;
    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    void showWarning(const QString& text) override;
    bool chooseArticleType() override;
    SameFileChoice askSameFile(const SameFileChoice& current) override;
    void refreshCounts() override;
    void verifyLink(int index) override;
    void stopAnalysis() override;
    void pressExit() override;

private:
    QWidget* window_;
    Controls& ui_;
    WindowState& state_;
    qint64 progressScale_ = 1;  // the bar counts in int: larger sizes are shown in steps of this many bytes
};

}  // namespace quorvex
