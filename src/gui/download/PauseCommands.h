#pragma once

#include "core/download/ItemPause.h"

#include <functional>

class QAction;

namespace quorvex {

class DownloadList;

// The list's pop-up "暂停" and "继续" on the selected items, as the remote control pauses and
// continues one: paused, an item keeps its bytes and shows "已暂停".
class PauseCommands {
public:
    // startRun: what the start button does, for an item continued while no run goes.
    PauseCommands(DownloadList& list, RunControl& run, std::function<void()> startRun);

    void pause();
    void resume();
    // Each entry is on when it applies to one of the selected items at least.
    void updateEntries(QAction* pauseEntry, QAction* resumeEntry) const;

private:
    DownloadList& list_;
    RunControl& run_;
    ItemPause pause_;
    std::function<void()> startRun_;
};

}  // namespace quorvex
