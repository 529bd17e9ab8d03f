#pragma once

#include "core/base/Wait.h"
#include "core/download/DownloadRun.h"
#include "core/download/StartPress.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/WindowState.h"

namespace quorvex::test {

namespace detail {
struct OwnedState {
    WindowState ownedState;
};
}  // namespace detail

// The main window with the state it works on, as the program's main() makes them: the state is
// made first and outlives the window.
class TestWindow : private detail::OwnedState, public DownLoadWebFiles {
public:
    TestWindow() : DownLoadWebFiles(ownedState) {}
};

// Waits until what the window's start button started is through: the run and its retries.
inline void waitForTheRun(DownLoadWebFiles& w)
{
    Wait(nullptr).stopWhen([&w] { return !w.startPress().busy() && !w.run().status().active; }).exec();
}

}  // namespace quorvex::test
