#pragma once

#include "list/DownloadList.h"
#include "store/Database.h"
#include "store/DownloadLibrary.h"

#include <functional>

class QWidget;

namespace quorvex {

// The main window's commands on the download library "Vantro下载库": the save button and the menu
// entries to open and to empty it. Questions and results are message boxes over the parent.
class DownloadLibraryCommands {
public:
    DownloadLibraryCommands(QWidget* parent, store::Database& db, DownloadList& list);

    std::function<void()> refreshCounts;  // 数据显示, after the list changed
    store::LoadProgress progress;         // ProgressBar1 while records load

    // "保存": asks whether to empty the library first, then writes every item.
    void save();
    // "打开『Vantro下载库』": shows the record count, asks, appends the records and checks every item.
    void open();
    // "清空『Vantro下载库』": shows the record count, asks, deletes every record.
    void empty();

private:
    void showCount();

    QWidget* parent_;
    store::Database& db_;
    DownloadList& list_;
};

}  // namespace quorvex
