#include "core/download/DownloadRun.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/Dispatch.h"
#include "core/download/Fetcher.h"
#include "core/download/Paths.h"
#include "core/download/RunHost.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

namespace quorvex {

namespace {
bool isHttpOrFtp(const QString& url)
{
    return url.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ||
           url.left(6).compare(QLatin1String("ftp://"), Qt::CaseInsensitive) == 0;
}
}  // namespace

DownloadRun::DownloadRun(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime,
                         Fetcher& fetcher, Dispatch& dispatch)
    : host_(host), list_(list), activity_(activity), runtime_(runtime), fetcher_(fetcher), dispatch_(dispatch)
{
}

void DownloadRun::press()
{
    lastPassedOver_.reset();

    host_.setFolderBoxText(makeFolderTree(withSlash(host_.folderBoxText())));
    if (host_.folderBoxText().isEmpty()) {
        host_.showError(QStringLiteral("创建文件夹出错！"));
        host_.focusFolderBox();
        return;
    }
    host_.setSaveFolder(host_.folderBoxText());

    // Without an article type nothing could be stored into the info library: no run, no stop.
    if (host_.storeInInfoLibrary() && !host_.chooseArticleType())
        return;

    if (host_.startCaption() == stopButtonCaption) {
        if (host_.askYesNo(QStringLiteral("数据传输中. 你要取消数据传输吗?"))) {
            host_.setStartCaption(startButtonCaption);
            activity_.isDownloading = false;
            host_.stopAnalysis();
            fetcher_.cancel();
        }
        return;  // the active run notices the stop by itself
    }
    run();
}

int DownloadRun::locate(int index, const QString& key)
{
    if (index <= list_.count() && list_.item(index).key == key)
        return index;
    for (int i = 1; i <= list_.count(); ++i) {
        if (list_.item(i).key == key)
            return i;
    }
    lastPassedOver_ = Failure{9, QStringLiteral("下标越界")};
    return 0;
}

void DownloadRun::setState(int index, const QString& state)
{
    list_.setSubItem(index, StateColumn, state);
}

void DownloadRun::ended(const QString& key, const QString& url, const QString& state, const QString& target)
{
    if (onItemEnd)
        onItemEnd({key, url, state, target});
}

void DownloadRun::run()
{
    int n = list_.count();
    if (n == 0)
        return;
    activity_.isDownloading = true;
    host_.setStartCaption(stopButtonCaption);
    runHadFailures_ = false;
    dispatch_.resetSameFileChoice();

    int i = 1;
    while (i <= n) {
        fetcher_.cancel();
        host_.setProgressValue(0);

        if (!list_.item(i).checked) {
            ++i;
        } else {
            const QString url = list_.item(i).url();
            const QString key = list_.item(i).key;
            if (!isHttpOrFtp(url)) {
                setState(i, itemtexts::stateFailed);
                list_.setChecked(i, false);
                ++i;
                ended(key, url, itemtexts::stateFailed);
            } else {
                setState(i, list_.item(i).state() == itemtexts::stateFailed ? itemtexts::stateRetry
                                                                            : itemtexts::statePreparing);
                host_.setCaption(QStringLiteral("准备下载:") + url);
                host_.setStatusLine(QStringLiteral("准备下载:") + list_.item(i).linkName);
                if (onItemStart)
                    onItemStart({key, url, list_.item(i).linkName});
                list_.makeVisible(i);
                setState(i, itemtexts::stateAnalysing);
                if (host_.analyseFirst())
                    host_.verifyLink(i);

                i = locate(i, key);
                if (i == 0) {
                    i = 1;  // the item left the list while it was analysed
                } else if (list_.item(i).size() == itemtexts::sizeMissing) {
                    setState(i, itemtexts::stateNotDownloaded);
                    list_.setChecked(i, false);
                    ++i;
                    ended(key, url, itemtexts::stateNotDownloaded);
                } else {
                    setState(i, itemtexts::stateDownloading);
                    const bool ok = dispatch_.下载方式选择(url, list_.item(i).linkName, list_.item(i).fileType());
                    const QString state = ok ? itemtexts::stateDownloaded : itemtexts::stateFailed;
                    i = locate(i, key);
                    if (i == 0) {
                        i = 1;  // the item left the list during its transfer
                    } else if (ok && host_.removeAfterDownload()) {
                        list_.remove(i);
                        --n;
                    } else {
                        list_.setChecked(i, false);
                        setState(i, state);
                        ++i;
                    }
                    runHadFailures_ = runHadFailures_ || !ok;
                    ended(key, url, state, dispatch_.lastTarget());
                }
            }
            host_.refreshCounts();
            letPendingEventsRun();
        }

        if (!activity_.isDownloading) {
            host_.setStatusLine(QStringLiteral("下载中断！"));
            host_.setStartCaption(startButtonCaption);
            return;
        }
        if (list_.count() != n) {  // edited while events ran: scan again from the top
            n = list_.count();
            i = 1;
        }
    }

    activity_.isDownloading = false;
    host_.setStatusLine(QStringLiteral("全部文件下载完毕！"));
    host_.setConnectionLine(QString());
    host_.setProgressValue(0);
    host_.setSizeLine(QStringLiteral("0 KB"));
    host_.setStartCaption(startButtonCaption);

    if (runtime_.closeWhenFinished) {
        if (runHadFailures_) {
            if (runtime_.retryFailedTwice == 1 && retryCount_ < 2) {
                ++retryCount_;
                for (int k = 1; k <= list_.count(); ++k) {
                    if (list_.item(k).state() == itemtexts::stateFailed) {
                        setState(k, itemtexts::stateRetry);
                        list_.setChecked(k, true);
                    }
                }
                press();
            } else {
                retryCount_ = 0;
                host_.showInformation(QStringLiteral("有文件无法下载!"));
            }
        } else {
            retryCount_ = 0;
            host_.pressExit();
        }
    } else if (lastPassedOver_) {
        host_.showWarning(lastPassedOver_->text());
    }
}

}  // namespace quorvex
