/*
 * Joins the main window's controls to the objects that carry out their commands. Buttons and the
 * list view are connected directly, while menu entries go through a helper that also makes them
 * reachable. The lambdas look up members such as tools_ and library_ when the signal fires, so
 * those need to exist by the first click, whereas host_ and pauses_ are used during the wiring
 * itself and must be set before it. The window is the context of these connections, so they end
 * with it.
 */
#include "gui/app/DownLoadWebFiles.h"

#include "core/download/StartPress.h"
#include "gui/app/SaveFolder.h"
#include "gui/app/ScheduledStart.h"
#include "gui/app/Skin.h"
#include "gui/app/WindowRunHost.h"
#include "gui/app/WindowState.h"
#include "gui/common/Messages.h"
#include "gui/download/PauseCommands.h"
#include "gui/export/ExportCommands.h"
#include "gui/list/DownloadListView.h"
#include "gui/probe/AnalysisCommands.h"
#include "gui/report/ReportCommands.h"
#include "gui/store/DownloadLibraryCommands.h"
#include "gui/tools/ListToolsCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <tuple>

// The window's buttons and menu entries, each to its command.
namespace quorvex {

namespace {
// Connects a menu entry to its command and enables it, and the submenu that holds it.
template <typename F> void wireEntry(QAction* entry, QObject* context, F command)
{
    // The context ties the connection to that object's life: once it is destroyed the command can
    // no longer be called.
    QObject::connect(entry, &QAction::triggered, context, command);
    entry->setEnabled(true);
    // An entry inside a disabled submenu could not be reached even when enabled itself. The walk
    // climbs from parent to parent as long as each is a QMenu, so an entry two menus deep enables
    // both of them. It relies on the action having its menu as parent; with another parent the
    // loop ends at once and only the entry is enabled.
    for (QObject* menu = entry->parent(); qobject_cast<QMenu*>(menu); menu = menu->parent())
        static_cast<QMenu*>(menu)->menuAction()->setEnabled(true);
}
}  // namespace

// To be called once, when the controls in ui_ exist. A second call would connect each signal
// again, so one click would run its command twice, and it would make a second ScheduledStart.
void DownLoadWebFiles::wire()
{
    // A button emits pressed before clicked, so the count is back at its start before startPressed
    // runs. That order comes from the signals, not from the order of these two lines.
    connect(ui_.Command1, &QPushButton::pressed, this, [this] { press_->resetRetryCount(); });
    connect(ui_.Command1, &QPushButton::clicked, this, &DownLoadWebFiles::startPressed);
    // When the alarm goes off no button signal is emitted, so the callback resets the count itself
    // and then goes to press_ directly, not through startPressed. The window is the parent and
    // deletes the object.
    scheduledStart_ = new ScheduledStart(
        ui_,
        [this] {
            press_->resetRetryCount();  // as the user's own press
            press_->press();
        },
        this);
    connect(ui_.Command2, &QPushButton::clicked, this, &DownLoadWebFiles::exitClicked);
    connect(ui_.Command4, &QPushButton::clicked, this, [this] { library_->save(); });
    connect(ui_.Command8, &QPushButton::clicked, this, &DownLoadWebFiles::switchClicked);
    connect(ui_.Command10, &QPushButton::clicked, this, [this] { tools_->checkSpecially(); });
    // Each row is a button, the list method it calls and the argument for it: Command5, for
    // example, ends up calling setAllChecks(false).
    const std::tuple<QPushButton*, void (DownloadList::*)(bool), bool> checkCommands[] = {
        {ui_.Command3, &DownloadList::setAllChecks, true},
        {ui_.Command5, &DownloadList::setAllChecks, false},
        {ui_.Command6, &DownloadList::setSelectedChecks, true},
        {ui_.Command7, &DownloadList::setSelectedChecks, false},
    };
    for (const auto& [command, change, on] : checkCommands) {
        // The method pointer and the flag are copied into the lambda, because the table is a local
        // array and is gone by the time a button is clicked.
        connect(command, &QPushButton::clicked, this, [this, change = change, on = on] {
            (state_.list.*change)(on);
            数据显示();
        });
    }
    // With clicked, unlike toggled, a setChecked() made by code does not reach these handlers.
    connect(ui_.Check1, &QCheckBox::clicked, this, &DownLoadWebFiles::destinationFolderClicked);
    connect(ui_.Check2, &QCheckBox::clicked, this, &DownLoadWebFiles::destinationLibraryClicked);
    connect(ui_.Image1, &QToolButton::clicked, this, [this] { saveFolderPanel_->choose(); });
    connect(ui_.Image2, &QToolButton::clicked, this, [this] { saveFolderPanel_->open(); });
    // popup() takes a global position and returns at once, without waiting for a choice. Showing
    // the menu emits aboutToShow, which brings the pause and resume entries up to date.
    connect(ui_.ListView1, &DownloadListView::menuRequested, this,
            [this](const QPoint& at) { ui_.popupMenu->popup(at); });
    connect(ui_.ListView1, &DownloadListView::clickApplied, this, [this] { 数据显示(); });
    connect(ui_.ListView1, &DownloadListView::listDoubleClicked, this, &DownLoadWebFiles::listDoubleClicked);
    connect(ui_.ListView1, &DownloadListView::textsDropped, this, &DownLoadWebFiles::addPastedUrls);

    wireEntry(ui_.menuOpenLibrary, this, [this] { library_->open(); });
    wireEntry(ui_.menuEmptyLibrary, this, [this] { library_->empty(); });
    wireEntry(ui_.menuUrlCopy, this, [this] { tools_->copyUrl(); });
    wireEntry(ui_.menuUrlPaste, this, [this] { tools_->pasteUrl(); });
    wireEntry(ui_.menuUrlOpen, this, [this] { tools_->openUrl(); });
    wireEntry(ui_.menuUrlRepair, this, [this] { tools_->repairUrl(); });
    wireEntry(ui_.menuUrlUpdate, this, [this] { tools_->updateUrls(); });
    wireEntry(ui_.menuBatchOne, this, [this] { tools_->batchOne(); });
    wireEntry(ui_.menuBatchTwo, this, [this] { tools_->batchTwo(); });
    wireEntry(ui_.menuRemoveSelected, this, [this] { tools_->removeItems(ItemProperty::Selected); });
    wireEntry(ui_.menuRemoveUnselected, this, [this] { tools_->removeItems(ItemProperty::Unselected); });
    wireEntry(ui_.menuRemoveChecked, this, [this] { tools_->removeItems(ItemProperty::Checked); });
    wireEntry(ui_.menuRemoveUnchecked, this, [this] { tools_->removeItems(ItemProperty::Unchecked); });
    wireEntry(ui_.menuRemoveDuplicates, this, [this] { tools_->removeDuplicates(); });
    wireEntry(ui_.menuRemoveByNameLength, this, [this] { tools_->removeByNameLength(); });
    wireEntry(ui_.menuRemoveAll, this, [this] { tools_->removeAll(); });
    wireEntry(ui_.menuTrimNames, this, [this] { tools_->trimNames(); });
    wireEntry(ui_.menuChangeFileType, this, [this] { tools_->changeFileType(); });
    wireEntry(ui_.menuFindByName, this, [this] { tools_->findByName(); });
    wireEntry(ui_.menuExportList, this, [this] { exports_->exportList(); });
    wireEntry(ui_.menuAnalyseSizes, this, [this] { analysis_->analyseSizes(); });
    wireEntry(ui_.menuStopAnalysis, this, [this] { analysis_->stop(); });
    wireEntry(ui_.menuViewAnalysis, this, [this] { analysis_->viewResults(); });
    // Gives the host the same stop call as the menu entry above, to use from its own side.
    host_->stopAnalysing = [this] { analysis_->stop(); };
    wireEntry(ui_.menuChangeSkin, this, [this] { skin::change(this, state_.productFolder); });
    wireEntry(ui_.menuDownloadSettings, this, [this] { showOptions(); });
    wireEntry(ui_.menuViewReport, this, [this] { reports_->viewReport(); });
    wireEntry(ui_.menuAbout, this, [this] { messages::information(this, windowtext::aboutText); });
    // wireEntry enables both entries whatever is selected, so updateEntries has to come after
    // these two calls; placed before them, its result would be overwritten.
    wireEntry(ui_.menuPause, this, [this] { pauses_->pause(); });
    wireEntry(ui_.menuResume, this, [this] { pauses_->resume(); });
    // On for the selected items they apply to, as the menu opens.
    pauses_->updateEntries(ui_.menuPause, ui_.menuResume);
    // The selection can change between two openings of the menu, so the state set during wiring is
    // worked out again each time.
    connect(ui_.popupMenu, &QMenu::aboutToShow, this, [this] { pauses_->updateEntries(ui_.menuPause, ui_.menuResume); });
}

}  // namespace quorvex
