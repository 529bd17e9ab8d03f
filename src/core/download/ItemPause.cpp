/*
 * Pauses single items of the list and lets them go on again. An item not on its way is marked
 * paused at once; one on its way is stopped, and its key waits in pausing_ until itemChanged() is
 * told how it ended. The lasting mark lives in the list itself, as an unchecked item with the
 * paused text in its state column.
 */
#include "core/download/ItemPause.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

namespace quorvex {

ItemPause::ItemPause(DownloadList& list, RunControl& run) : list_(list), run_(run)
{
    run_.addObserver(this);
}

ItemPause::~ItemPause()
{
    run_.removeObserver(this);
}

bool ItemPause::canPause(int index) const
{
    if (index < 1 || index > list_.count())
        return false;
    const DownloadItem& item = list_.item(index);
    const std::optional<ItemStatus> inRun = run_.itemStatus(item.key);
    // An item on its way can be paused even when unchecked; any other must be checked.
    return (inRun && !inRun->result) || (item.checked && !isPaused(index));
}

bool ItemPause::isPaused(int index) const
{
    if (index < 1 || index > list_.count())
        return false;
    const DownloadItem& item = list_.item(index);
    if (pausing_.contains(item.key))
        return true;
    return !item.checked && item.state() == itemtexts::statePaused;
}

bool ItemPause::pause(const QString& key)
{
    const int index = list_.indexOf(key);
    if (!canPause(index))
        return false;
    // Entered before stop(), so that an end told from within that call already finds the key here.
    pausing_.insert(key);
    const std::optional<ItemStatus> inRun = run_.itemStatus(key);
    if (!inRun || !run_.stop(key) || run_.itemStatus(key)->result) {
        // Not on its way, or stopped at once: nothing more is to come of it.
        pausing_.remove(key);
        // Looked up again, as the stop may have changed the list.
        if (const int now = list_.indexOf(key)) {
            list_.setChecked(now, false);
            list_.setSubItem(now, StateColumn, itemtexts::statePaused);
        }
    }
    return true;
}

bool ItemPause::resume(const QString& key, bool startRun)
{
    const int index = list_.indexOf(key);
    // While the key is in pausing_ the old stop has not ended yet.
    if (!isPaused(index) || pausing_.contains(key))
        return false;
    list_.setSubItem(index, StateColumn, QString());
    list_.setChecked(index, true);
    if (startRun || run_.status().active)
        run_.restart(key);
    return true;
}

void ItemPause::itemChanged(const ItemStatus& status)
{
    // The result is tested first, so news of a mere step leaves the key waiting.
    if (!status.result || !pausing_.remove(status.key))
        return;
    const int index = list_.indexOf(status.key);
    if (index == 0)
        return;
    // An item that ended of itself before the stop reached it keeps its result.
    if (status.result->reason == Reason::Stopped) {
        list_.setChecked(index, false);
        list_.setSubItem(index, StateColumn, itemtexts::statePaused);
    }
}

}  // namespace quorvex
