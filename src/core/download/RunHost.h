#pragma once

#include "core/download/DownloadUi.h"
#include "core/download/SpeedLimit.h"
#include "core/download/Targets.h"

namespace quorvex {

// The choice selected in the same-file dialog: "总是自动重命名", "总是跳过", "总是询问我：".
enum class SameFileOption { AlwaysRename, AlwaysSkip, AlwaysAsk };

// What the same-file dialog holds during one run: its "always…" choice, and whether the last
// answer was to leave the file unmoved. A run starts with the defaults.
struct SameFileChoice {
    SameFileOption option = SameFileOption::AlwaysAsk;
    bool leaveUnmoved = false;
};

// How much of a run goes on at once, and how often an item is tried again.
struct RunLimits {
    int items = 1;     // "同时下载数"
    int perSite = 4;   // "每个网站最多连接数"
    int segments = 1;  // "每个文件分段数"
    int retries = 0;   // "失败重试次数"
    SpeedLimit speed;  // "限速", on all day or in its hours

    // As the download settings have them.
    static RunLimits fromSettings();
};

// The window's side of a download run: the options the run reads for every item, the questions it
// asks and the buttons it presses. The main window implements it; quorvexctl answers it itself.
class RunHost : public DownloadUi {
public:
    virtual QString folderBoxText() const = 0;  // Combo1
    virtual void setFolderBoxText(const QString& text) = 0;
    virtual void focusFolderBox() = 0;
    virtual QString saveFolder() const = 0;
    virtual void setSaveFolder(const QString& folder) = 0;

    virtual bool storeInFolder() const = 0;        // Check1
    virtual bool storeInInfoLibrary() const = 0;   // Check2
    virtual bool analyseFirst() const = 0;         // Check3
    virtual bool removeAfterDownload() const = 0;  // Check4
    virtual bool createTree() const = 0;           // Check5
    virtual ClashPolicy clashPolicy() const = 0;   // Option1
    virtual NameSource nameSource() const = 0;     // Option5
    // Read at every press of the start button.
    virtual RunLimits runLimits() const = 0;
    // A file of certificates trusted beside the system's store ("下载设置" → "证书"); empty for none.
    // Read at every press of the start button.
    virtual QString caCertificateFile() const = 0;

    virtual QString startCaption() const = 0;  // Command1
    virtual void setStartCaption(const QString& text) = 0;

    virtual bool askYesNo(const QString& question) = 0;
    virtual void showError(const QString& text) = 0;
    virtual void showInformation(const QString& text) = 0;
    virtual void showWarning(const QString& text) = 0;

    // The article-type dialog, modal; false when no type could be chosen (the types cannot be read).
    virtual bool chooseArticleType() = 0;
    // Shows the same-file dialog, modal, with the run's choice so far; returns it as the user left it.
    virtual SameFileChoice askSameFile(const SameFileChoice& current) = 0;

    virtual void refreshCounts() = 0;  // the counters above the list
    // Link analysis of one item before its transfer, and the stop of any analysis.
    virtual void verifyLink(int index) = 0;
    virtual void stopAnalysis() = 0;
    // The exit button's action: closes the window when nothing runs.
    virtual void pressExit() = 0;
};

}  // namespace quorvex
