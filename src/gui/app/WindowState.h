#pragma once

#include "core/base/Activity.h"
#include "core/list/DownloadList.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"

#include <QString>

namespace quorvex {

// What the main window works on. The program's main() owns it, so it outlives the window and
// every view of the list.
struct WindowState {
    DownloadList list;
    Activity activity;
    RuntimeSettings runtime;
    store::Database db;  // "Quorvex.mdb", open from start-up to the exit button
    bool exitRequested = false;
    QString productFolder;  // ends with "/" unless the setting names it otherwise
    QString saveFolder;     // ends with "/"
    bool browserInFront = false;
};

}  // namespace quorvex
