/*
 * Pauses and resumes the selected items of the list through ItemPause and switches the two menu
 * entries to match. Each command first collects the selected items' keys and then acts on them, so
 * it holds no list position while items change. After resuming, startRun_ is called once at most.
 */
#include "gui/download/PauseCommands.h"

#include "core/list/DownloadList.h"

#include <QAction>

namespace quorvex {

namespace {
QStringList selectedKeys(const DownloadList& list)
{
    QStringList keys;
    for (int i = 1; i <= list.count(); ++i) {
        if (list.item(i).selected)
            keys << list.item(i).key;
    }
    return keys;
}
}  // namespace

PauseCommands::PauseCommands(DownloadList& list, RunControl& run, std::function<void()> startRun)
    : list_(list), run_(run), pause_(list, run), startRun_(std::move(startRun))
{
}

void PauseCommands::pause()
{
    for (const QString& key : selectedKeys(list_))
        pause_.pause(key);
}

void PauseCommands::resume()
{
    bool resumed = false;
    // The call stands left of ||, so one resumed item does not keep the next from being resumed.
    for (const QString& key : selectedKeys(list_))
        resumed = pause_.resume(key, false) || resumed;
    // A run that is going took them; else they start as the start button starts the checked items.
    if (resumed && !run_.status().active && startRun_)
        startRun_();
}

void PauseCommands::updateEntries(QAction* pauseEntry, QAction* resumeEntry) const
{
    bool canPause = false, canResume = false;
    for (int i = 1; i <= list_.count() && !(canPause && canResume); ++i) {
        if (!list_.item(i).selected)
            continue;
        canPause = canPause || pause_.canPause(i);
        canResume = canResume || pause_.isPaused(i);
    }
    pauseEntry->setEnabled(canPause);
    resumeEntry->setEnabled(canResume);
}

}  // namespace quorvex
