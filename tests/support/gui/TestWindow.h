#pragma once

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

}  // namespace quorvex::test
