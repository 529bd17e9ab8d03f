#pragma once

#include "core/probe/LinkAnalysis.h"

#include <QObject>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;

namespace quorvex {

struct CommandContext;

// The main window's controls that the analysis commands touch.
struct AnalysisControls {
    QProgressBar* ProgressBar1;
    QPushButton* Command1;
    QMenu* menuAllChecked;
    QAction* menuAnalyseSizes;
};

// The main window's link analysis: the menu entries "分析文件大小", "停止分析" and "查看分析结果",
// the progress bar's click and tooltip, and the check of an item before the run fetches it. The
// analysis writes the window's status labels and its progress bar.
class AnalysisCommands : public QObject {
public:
    // host writes the window's labels and bar.
    AnalysisCommands(const CommandContext& context, const AnalysisControls& ui, AnalysisHost& host);

    // "分析文件大小": every checked item. The start button waits meanwhile: one long work at a time.
    void analyseSizes();
    // "停止分析", a click on ProgressBar1, and the stop of a run.
    void stop();
    // "查看分析结果": the log in the viewer, modal.
    void viewResults();
    // "下载前分析网址": the run's check of one item.
    void 验证链接文件大小(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const CommandContext& context_;
    const AnalysisControls ui_;
    LinkAnalysis analysis_;
};

}  // namespace quorvex
