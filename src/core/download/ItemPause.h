#pragma once

#include "core/download/RunStatus.h"

#include <QSet>
#include <QString>

namespace quorvex {

class DownloadList;

// Pausing and continuing one item, for the list's pop-up and the remote control alike: a paused
// item is stopped as the stop press stops it, keeps its bytes, leaves the runs unchecked and shows
// "已暂停" until it is continued.
class ItemPause : public RunObserver {
public:
    ItemPause(DownloadList& list, RunControl& run);
    ~ItemPause() override;
    ItemPause(const ItemPause&) = delete;
    ItemPause& operator=(const ItemPause&) = delete;

    // Whether the item can be paused now: on its way or checked to be.
    bool canPause(int index) const;
    bool isPaused(int index) const;
    // False when the list does not hold the key or the item cannot be paused now.
    bool pause(const QString& key);
    // Checked again; it joins a run that is going, and with startRun one is started for it when none
    // is. False when the list does not hold the key or it is not paused.
    bool resume(const QString& key, bool startRun = true);

    void itemChanged(const ItemStatus& status) override;

private:
    DownloadList& list_;
    RunControl& run_;
    QSet<QString> pausing_;  // stopped on their way: paused once their end is told
};

}  // namespace quorvex
