#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace quorvex {

class DownloadList;
struct Activity;
struct RuntimeSettings;
namespace store {
class Database;
}

// What the commands of a menu group work on: the main window's list, flags, settings and
// database, the window as the parent of their dialogs, and its count refresh.
struct CommandContext {
    QWidget* window;
    DownloadList& list;
    Activity& activity;
    RuntimeSettings& runtime;
    store::Database& db;
    std::function<void()> refreshCounts;  // 数据显示
};

// How the list dialogs reach the main window's list while they are open; cleared at exit.
extern const CommandContext* listOwner;

enum class AfterDialog { Keep, RefreshCounts };

// Opens a list dialog the way every list command does: listOwner names the window's context, the
// dialog runs modally, then the counters are refreshed when asked for. Returns the dialog's result.
int execListDialog(const CommandContext& context, QDialog& dialog, AfterDialog after);

}  // namespace quorvex
