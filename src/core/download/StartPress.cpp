#include "core/download/StartPress.h"

#include "core/download/DownloadRun.h"
#include "core/download/Paths.h"
#include "core/download/RunHost.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

#include <QTimer>

namespace quorvex {

StartPress::StartPress(DownloadRun& run, DownloadList& list, RunHost& host, PressFront& front)
    : run_(run), list_(list), host_(host), front_(front)
{
    run_.addObserver(this);
}

StartPress::~StartPress()
{
    run_.removeObserver(this);
}

void StartPress::press()
{
    const QString folder = makeFolderTree(withSlash(front_.folderBoxText()));
    front_.setFolderBoxText(folder);
    if (folder.isEmpty()) {
        front_.showError(QStringLiteral("创建文件夹出错！"));
        front_.focusFolderBox();
        return;  // a run that is active goes on
    }
    front_.setSaveFolder(folder);
    // Every press takes the folder box: the items of an active run that start from now on go there.
    if (run_.status().active)
        run_.setFolder(folder);

    // Without an article type nothing could be stored into the info library: no run, no stop.
    if (front_.storeInInfoLibrary() && !host_.chooseArticleType())
        return;

    if (run_.status().active) {
        if (host_.askYesNo(QStringLiteral("数据传输中. 你要取消数据传输吗?"))) {
            front_.stopAnalysis();
            run_.stop();
        }
        return;  // the active run notices the stop by itself
    }
    RunOptions options = front_.runOptions();
    options.folder = folder;
    if (run_.start(options))
        pressed_ = true;
}

void StartPress::runEnded(const RunStatus&, bool stoppedByUser)
{
    if (!std::exchange(pressed_, false))
        return;
    // Every observer hears the end first: a question or a retry comes from the event loop.
    pending_ = true;
    QTimer::singleShot(0, &loop_, [this, stoppedByUser] { afterRun(stoppedByUser); });
}

void StartPress::afterRun(bool stopped)
{
    pending_ = false;
    const RunOptions& options = run_.options();
    if (!stopped && options.closeWhenFinished) {
        if (run_.hadFailures()) {
            if (options.retryFailedTwice && retryCount_ < 2) {
                ++retryCount_;
                for (int k = 1; k <= list_.count(); ++k) {
                    if (list_.item(k).state() == itemtexts::stateFailed) {
                        list_.setSubItem(k, StateColumn, itemtexts::stateRetry);
                        list_.setChecked(k, true);
                    }
                }
                press();
                if (pressed_)
                    return;  // its end is told when the retry is through
            } else {
                retryCount_ = 0;
                front_.showInformation(QStringLiteral("有文件无法下载!"));
            }
        } else {
            retryCount_ = 0;
            front_.pressExit();
        }
    } else if (!stopped && run_.passedOver()) {
        front_.showWarning(run_.passedOver()->text());
    }
    if (onEnded)
        onEnded();
}

}  // namespace quorvex
