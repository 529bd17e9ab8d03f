#include "core/download/DownloadRun.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/Dispatch.h"
#include "core/fetch/Fetcher.h"
#include "core/download/ItemJob.h"
#include "core/download/Paths.h"
#include "core/download/Retries.h"
#include "core/download/RunHost.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/probe/Probe.h"
#include "core/settings/Settings.h"

#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace quorvex {

RunLimits RunLimits::fromSettings()
{
    SpeedLimit speed;
    speed.bytesPerSecond = qint64(settings::number(keys::speedLimit)) * 1024;
    speed.scheduled = settings::flag(keys::speedLimitHours);
    speed.from = settings::timeOfDay(keys::speedLimitFrom);
    speed.to = settings::timeOfDay(keys::speedLimitTo);
    return {settings::number(keys::itemsAtOnce), settings::number(keys::connectionsPerSite),
            settings::number(keys::segmentsPerFile), settings::number(keys::retriesPerItem), speed};
}

namespace {
QString kiloBytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 2);
}
}  // namespace

struct DownloadRun::Running {
    QString key, url, site;
    int hint = 0;  // where the item stood last
    QString size;  // its size column before the transfer wrote into it
    int connections = 0;
    std::unique_ptr<ItemLines> lines;
    std::unique_ptr<ItemJob> job;
};

// The lines of one item while others are on their way too: its size line goes into its own size
// column, its bar into the sum the window shows; the window's other lines tell of the whole run.
class DownloadRun::ItemLines : public DownloadUi {
public:
    ItemLines(DownloadRun& run, Running& item) : run_(run), item_(item) {}
    void setStatusLine(const QString&) override {}
    void setConnectionLine(const QString&) override {}
    void setSizeLine(const QString& text) override
    {
        size_ = text;
        showSize();
    }
    void setConnections(int count) override
    {
        waiting_ = count == 0;
        item_.connections = count;
        showSize();
        run_.showTotals();
    }
    void setErrorLine(const QString& text) override { run_.host_.setErrorLine(text); }
    void setCaption(const QString&) override {}
    void setProgressMaximum(qint64 maximum) override
    {
        length = maximum - 1;
        run_.showTotals();
    }
    void setProgressValue(qint64 value) override
    {
        received = value > 0 ? value - 1 : 0;
        run_.showTotals();
    }

    qint64 length = -1;
    qint64 received = 0;

private:
    void showSize()
    {
        if (const int index = run_.locate(item_))
            run_.list_.setSubItem(index, SizeColumn, waiting_ ? waitingForConnectionText : size_);
    }

    DownloadRun& run_;
    Running& item_;
    QString size_;
    bool waiting_ = false;  // the transfer said it waits for a connection, and has none yet
};

DownloadRun::DownloadRun(RunHost& host, DownloadList& list, Activity& activity, const RuntimeSettings& runtime,
                         Fetcher& fetcher, Dispatch& dispatch)
    : host_(host), list_(list), activity_(activity), runtime_(runtime), fetcher_(fetcher), dispatch_(dispatch)
{
    fetcher_.onOutOfFiles = [this] {
        host_.setErrorLine(outOfFilesText);
        host_.setStatusLine(outOfFilesText);
    };
    // Many transfers report at once: the window's lines are written about 20 times a second.
    totals_.setSingleShot(true);
    totals_.setInterval(50);
    QObject::connect(&totals_, &QTimer::timeout, &context_, [this] { writeTotals(); });
}

DownloadRun::~DownloadRun() = default;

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
            dispatch_.stop();
        }
        return;  // the active run notices the stop by itself
    }
    run();
}

int DownloadRun::locate(Running& item)
{
    const int at = item.hint;
    if (at >= 1 && at <= list_.count() && list_.item(at).key == item.key)
        return at;
    item.hint = list_.indexOf(item.key);
    if (item.hint == 0)
        lastPassedOver_ = Failure{9, QStringLiteral("下标越界")};
    return item.hint;
}

void DownloadRun::setState(int index, const QString& state)
{
    list_.setSubItem(index, StateColumn, state);
}

void DownloadRun::ended(const QString& key, const QString& url, const QString& state, const QString& target)
{
    ++done_;
    if (onItemEnd)
        onItemEnd({key, url, state, target});
}

void DownloadRun::run()
{
    n_ = list_.count();
    if (n_ == 0)
        return;
    activity_.isDownloading = true;
    host_.setStartCaption(stopButtonCaption);
    runHadFailures_ = false;
    dispatch_.newRun();
    limits_ = host_.runLimits();
    limits_.items = counts::itemsAtOnce.clamp(limits_.items);
    FetchSettings& fetching = dispatch_.fetching;
    fetching.perSite = counts::connectionsPerSite.clamp(limits_.perSite);
    fetching.segments = counts::segmentsPerFile.clamp(limits_.segments);
    fetching.proxy = net::ProxySetup::read();
    fetching.trust = net::Trust::withFile(host_.caCertificateFile());
    dispatch_.setRetries(counts::retriesPerItem.clamp(limits_.retries), firstRetryWait());
    fetching.share->setLimit(limits_.speed);
    dispatch_.keptDays = settings::number(keys::keepUnfinishedDays);

    next_ = 1;
    done_ = 0;
    doneBytes_ = 0;
    planned_ = list_.counts().checked;
    running_ = true;
    {
        Wait wait(nullptr);
        wait_ = &wait;
        advance();
        if (running_ && wait.exec() != WaitEnd::Finished) {
            // The program quits under the run: what is on its way ends as a stop ends it.
            activity_.isDownloading = false;
            dispatch_.stop();
            running_ = false;
        }
        wait_ = nullptr;
    }
    dispatch_.keepOneTemporaryFile();
    totals_.stop();

    if (!activity_.isDownloading) {
        host_.setStatusLine(QStringLiteral("下载中断！"));
        // Lines that told of the items on their way tell of nothing now.
        if (limits_.items > 1)
            showEnd();
        host_.setStartCaption(startButtonCaption);
        return;
    }

    activity_.isDownloading = false;
    host_.setStatusLine(QStringLiteral("全部文件下载完毕！"));
    showEnd();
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

void DownloadRun::advance()
{
    advancePosted_ = false;
    while (running_) {
        if (!activity_.isDownloading || next_ > n_) {
            if (items_.empty()) {
                running_ = false;
                if (wait_)
                    wait_->finish();
            }
            return;
        }
        if (int(items_.size()) >= limits_.items)
            return;
        if (limits_.items == 1)
            host_.setProgressValue(0);
        const int i = next_++;
        if (list_.item(i).checked && !items_.contains(list_.item(i).key))
            startItem(i);
        if (advancePosted_)
            return;  // the next item waits until pending events have run
        if (list_.count() != n_)
            rescan();
    }
}

void DownloadRun::rescan()
{
    n_ = list_.count();
    next_ = 1;
    // What ended is unchecked or gone; what is on its way and what is still to come is checked.
    planned_ = done_ + list_.counts().checked;
}

void DownloadRun::afterItem()
{
    // Many items end at once: the counters go with the other lines of the run, then.
    if (limits_.items > 1)
        showTotals();
    else
        host_.refreshCounts();
    if (!advancePosted_) {
        advancePosted_ = true;
        QTimer::singleShot(0, &context_, [this] {
            if (list_.count() != n_)  // edited while events ran
                rescan();
            advance();
        });
    }
}

void DownloadRun::startItem(int i)
{
    const QString url = list_.item(i).url();
    const QString key = list_.item(i).key;
    // HTTP, HTTPS and FTP, as the probe and the transfer speak them; any other address fails at once.
    if (!probeScheme(url)) {
        setState(i, itemtexts::stateFailed);
        list_.setChecked(i, false);
        ended(key, url, itemtexts::stateFailed);
        afterItem();
        return;
    }
    setState(i, list_.item(i).state() == itemtexts::stateFailed ? itemtexts::stateRetry : itemtexts::statePreparing);
    if (limits_.items == 1) {
        host_.setCaption(QStringLiteral("准备下载:") + url);
        host_.setStatusLine(QStringLiteral("准备下载:") + list_.item(i).linkName);
    }
    if (onItemStart)
        onItemStart({key, url, list_.item(i).linkName});
    list_.makeVisible(i);
    setState(i, itemtexts::stateAnalysing);

    auto running = std::make_unique<Running>();
    running->key = key;
    running->url = url;
    running->hint = i;
    Running& item = *items_.emplace(key, std::move(running)).first->second;
    if (host_.analyseFirst()) {
        // The probe analyses one link at a time.
        dispatch_.whenFree([this, &item] {
            if (const int index = locate(item))
                host_.verifyLink(index);
            analysed(item);
        });
    } else {
        analysed(item);
    }
}

void DownloadRun::analysed(Running& item)
{
    const int i = locate(item);
    if (i == 0) {
        next_ = 1;  // the item left the list while it was analysed
        drop(item.key);
        return;
    }
    if (list_.item(i).size() == itemtexts::sizeMissing) {
        setState(i, itemtexts::stateNotDownloaded);
        list_.setChecked(i, false);
        const QString key = item.key, url = item.url;
        ended(key, url, itemtexts::stateNotDownloaded);
        drop(key);
        return;
    }
    setState(i, itemtexts::stateDownloading);
    DownloadUi* ui = &host_;
    if (limits_.items > 1) {
        item.lines = std::make_unique<ItemLines>(*this, item);
        item.size = list_.item(i).size();
        const QUrl address(item.url.trimmed(), QUrl::TolerantMode);
        item.site =
            address.port() >= 0 ? address.host() + QLatin1Char(':') + QString::number(address.port()) : address.host();
        ui = item.lines.get();
    }
    item.job =
        std::make_unique<ItemJob>(dispatch_, *ui, activity_, item.url, list_.item(i).linkName, list_.item(i).fileType(),
                                  [this, key = item.key](bool ok) { itemEnded(key, ok); });
    item.job->onRetryWait = [this, &item](int attempt, std::chrono::milliseconds wait) {
        const QString text = retryWaitText.arg(attempt).arg((wait.count() + 999) / 1000);
        // The state column is narrow: the whole text goes to the status line, which tells of this
        // item alone only while one item is on its way at a time.
        if (const int index = locate(item)) {
            setState(index, itemtexts::stateRetryWait);
            if (limits_.items == 1)
                host_.setStatusLine(text + QStringLiteral("：") + list_.item(index).linkName);
        }
        if (onItemRetry)
            onItemRetry({item.key, item.url, text});
    };
    item.job->onRetryStart = [this, &item] {
        if (const int index = locate(item))
            setState(index, itemtexts::stateDownloading);
    };
    item.job->下载方式选择();
}

void DownloadRun::itemEnded(const QString& key, bool ok)
{
    const auto found = items_.find(key);
    if (found == items_.end())
        return;
    Running& item = *found->second;
    const QString url = item.url;
    const QString target = item.job->target();
    const QString state = ok ? itemtexts::stateDownloaded : itemtexts::stateFailed;
    const int i = locate(item);
    if (item.lines)
        doneBytes_ += item.lines->received;
    if (i == 0) {
        next_ = 1;  // the item left the list during its transfer
    } else {
        if (item.lines)
            list_.setSubItem(i, SizeColumn, item.size);
        if (const std::optional<int> share = item.job->keptShare())
            list_.setSubItem(i, SizeColumn, itemtexts::sizeKept.arg(*share));
        else if (ok && itemtexts::isSizeKept(list_.item(i).size()))
            list_.setSubItem(i, SizeColumn, itemtexts::blank);  // the kept part is of a file now whole
        if (ok && host_.removeAfterDownload()) {
            list_.remove(i);
            --n_;
            if (i < next_)
                --next_;
        } else {
            list_.setChecked(i, false);
            setState(i, state);
        }
    }
    runHadFailures_ = runHadFailures_ || !ok;
    ended(key, url, state, target);
    drop(key);
}

void DownloadRun::drop(const QString& key)
{
    // The job may be the caller: it goes once the event loop is back.
    const auto found = items_.find(key);
    if (found == items_.end())
        return;
    std::shared_ptr<Running> gone(found->second.release());
    items_.erase(found);
    QTimer::singleShot(0, &context_, [gone] {});
    afterItem();
}

QString DownloadRun::itemsDone() const
{
    return runItemsText.arg(done_).arg(std::max<qint64>(planned_, done_ + qint64(items_.size())));
}

void DownloadRun::showTotals()
{
    if (totals_.isActive() || !running_ || limits_.items == 1)
        return;
    totals_.start();
}

void DownloadRun::writeTotals()
{
    if (!running_)
        return;
    // The bar counts items: each ended one whole, each on its way by the share it has received.
    constexpr qint64 steps = 1000;
    qint64 received = doneBytes_, share = 0;
    QMap<QString, int> sites;
    for (const auto& [key, item] : items_) {
        if (!item->lines)
            continue;
        received += item->lines->received;
        if (item->lines->length > 0)
            share += std::min(steps, item->lines->received * steps / item->lines->length);
        if (item->connections > 0)
            sites[item->site] += item->connections;
    }
    QStringList named;
    for (auto it = sites.cbegin(); it != sites.cend(); ++it)
        named << it.key() + QLatin1Char('(') + QString::number(it.value()) + QLatin1Char(')');
    host_.refreshCounts();
    host_.setStatusLine(runningItemsText.arg(items_.size()));
    host_.setConnectionLine(named.isEmpty() ? QString() : connectionsText + named.join(connectionsSeparator));
    host_.setSizeLine(itemsDone() + runBytesText.arg(kiloBytes(received)));
    const qint64 planned = std::max<qint64>(planned_, done_ + qint64(items_.size()));
    host_.setProgressMaximum(std::max<qint64>(1, planned * steps));
    host_.setProgressValue(done_ * steps + share);
}

void DownloadRun::showEnd()
{
    host_.refreshCounts();
    host_.setConnectionLine(QString());
    host_.setProgressValue(0);
    host_.setSizeLine(QStringLiteral("0 KB"));
}

}  // namespace quorvex
