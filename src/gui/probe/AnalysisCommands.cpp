/*
 * Routes the menu entries, the progress bar and a run's item check to one LinkAnalysis, whose log
 * viewResults shows. The constructor hooks the bar and the menu and gives the analysis a way to
 * fetch stored headers; after that the commands just forward to it, and a click on the bar ends in
 * the same stop as the menu entry.
 */
#include "gui/probe/AnalysisCommands.h"

#include "core/base/Activity.h"
#include "core/store/ItemHeaders.h"
#include "gui/common/CommandContext.h"
#include "gui/viewer/FramesCode.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace quorvex {

namespace {
const QString viewerCaption = QStringLiteral("查看分析信息");
}

AnalysisCommands::AnalysisCommands(const CommandContext& context, const AnalysisControls& ui, AnalysisHost& host)
    : context_(context), ui_(ui), analysis_(host, context.list, context.activity)
{
    ui_.ProgressBar1->installEventFilter(this);
    // Called back by the analysis for an item's stored request headers. It captures this and reads
    // context_, a reference, so the context must outlive this object.
    analysis_.ownHeaders = [this](const QString& key, const QString& url) {
        return store::requestHeaderLines(context_.db, key, url);
    };
    // A second analysis cannot start while a run or an analysis is going.
    connect(ui_.menuAllChecked, &QMenu::aboutToShow, this,
            [this] { ui_.menuAnalyseSizes->setEnabled(!context_.activity.busy()); });
}

void AnalysisCommands::analyseSizes()
{
    ui_.Command1->setEnabled(false);
    analysis_.analyseAll();
    ui_.Command1->setEnabled(true);
}

void AnalysisCommands::stop()
{
    analysis_.stop();
}

void AnalysisCommands::viewResults()
{
    FramesCode::showText(context_.window, viewerCaption, analysis_.analysisLog());
}

void AnalysisCommands::验证链接文件大小(int index)
{
    analysis_.验证链接文件大小(index);
}

bool AnalysisCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_.ProgressBar1) {
        if (event->type() == QEvent::ToolTip) {
            // The tip is made when it is asked for; the event then goes on to the bar, which shows
            // the text just set. Returning true would swallow it.
            ui_.ProgressBar1->setToolTip(
                progressToolTip(context_.activity, ui_.ProgressBar1->value(), ui_.ProgressBar1->maximum()));
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                   ui_.ProgressBar1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // A release outside the bar does not count, so dragging off it before letting go calls
            // the click off.
            stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvex
