#pragma once

#include "core/store/DownloadLibrary.h"

namespace quorvex {

struct CommandContext;

// The main window's commands on the download library "Vantro下载库": the save button and the menu
// entries to open and to empty it. Questions and results are message boxes over the window.
class DownloadLibraryCommands {
public:
    explicit DownloadLibraryCommands(const CommandContext& context) : context_(context) {}

    store::LoadProgress progress;  // ProgressBar1 while records load

    // "保存": asks whether to empty the library first, then writes every item.
    void save();
    // "打开『Vantro下载库』": shows the record count, asks, appends the records and checks every item.
    void open();
    // "清空『Vantro下载库』": shows the record count, asks, deletes every record.
    void empty();

private:
    // False, after an error message, when the records cannot be counted.
    bool showCount();

    const CommandContext& context_;
};

}  // namespace quorvex
