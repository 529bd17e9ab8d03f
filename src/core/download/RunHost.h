#pragma once

#include <QString>

namespace quorvex {

// The choice selected in the same-file dialog: "总是自动重命名", "总是跳过", "总是询问我：".
enum class SameFileOption { AlwaysRename, AlwaysSkip, AlwaysAsk };

// What the same-file dialog holds during one run: its "always…" choice, and whether the last
// answer was to leave the file unmoved. A run starts with the defaults.
struct SameFileChoice {
    SameFileOption option = SameFileOption::AlwaysAsk;
    bool leaveUnmoved = false;
};

// The questions a press and its run put to the user, each a modal step, and the article type. The
// main window asks them in dialogs; quorvexctl answers them from its options.
class RunHost {
public:
    virtual ~RunHost() = default;
    virtual bool askYesNo(const QString& question) = 0;
    // Shows the same-file dialog with the run's choice so far; returns it as the user left it.
    virtual SameFileChoice askSameFile(const SameFileChoice& current) = 0;
    // The article-type dialog; false when no type could be chosen (the types cannot be read).
    virtual bool chooseArticleType() = 0;
};

}  // namespace quorvex
