/*
 * Turns a run's events into the window's caption, lines and bar. Once registered with the run,
 * transferStarts opens an entry in going_ for an item, the fetch calls pass through that entry's
 * FetchLines, and itemChanged closes it when a result comes. With one item at a time FetchLines
 * writes straight to the window; with more it writes to a Column, which puts the size line into
 * the item's list row, while runChanged sums the entries into totals. runEnded drops the entries
 * still open and resets inRun_ for the next run.
 */
#include "core/download/RunLines.h"

#include "core/download/DownloadRun.h"
#include "core/download/DownloadUi.h"
#include "core/download/Paths.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/list/KeptShares.h"

#include <QMap>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace quorvex {

namespace {

// Units of 1000 bytes, not 1024, with two decimals: 1234567 gives "1234.57".
QString kiloBytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 2);
}

// "host" or "host:port", as the cap per site counts connections.
QString siteOf(const QString& url)
{
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    // port() is -1 when the address names no port, so one with its default port written out is
    // listed apart from the same host without it.
    return address.port() >= 0 ? address.host() + QLatin1Char(':') + QString::number(address.port()) : address.host();
}

}  // namespace

QString retryWaitLine(int attempt, std::chrono::milliseconds wait)
{
    // Adding 999 before the whole-number division rounds up: 1200 ms gives 2199 / 1000 = 2
    // seconds, while exactly 1000 ms stays 1.
    return retryWaitText.arg(attempt).arg((wait.count() + 999) / 1000);
}

QString itemsDone(const RunStatus& run)
{
    // Failed and undone items count as ended too: 9 done, 2 failed and 1 not done of 50 give
    // 12/50.
    return runItemsText.arg(run.done + run.failed + run.notDone).arg(run.total);
}

// An item's size column while more items go at once: its fetch's size line, or that it waits for a
// connection; the error line is the window's.
class RunLines::Column : public DownloadUi {
public:
    // The size text is saved here, before the first size line overwrites it, so that restore() can
    // put it back. The hint is the item's row as the transfer starts.
    Column(RunLines& lines, QString key, int hint) : lines_(lines), key_(std::move(key)), hint_(hint)
    {
        if (const int i = at())
            saved_ = lines_.list_.item(i).size();
    }
    void setStatusLine(const QString&) override {}
    void setConnectionLine(const QString&) override {}
    void setSizeLine(const QString& text) override
    {
        size_ = text;
        show();
    }
    void setErrorLine(const QString& text) override { lines_.ui_.setErrorLine(text); }
    void setCaption(const QString&) override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}

    // The size line is kept while the waiting text covers it, so it shows again as soon as a
    // connection is there.
    void setWaiting(bool waiting)
    {
        waiting_ = waiting;
        show();
    }
    // What the column said before the transfer.
    void restore()
    {
        if (const int i = at())
            lines_.list_.setSubItem(i, SizeColumn, saved_);
    }

private:
    // The item's row now, or 0 when the list no longer holds it. Rows count from 1 and may shift
    // during a run, so the hint is trusted only while its row still has this key; otherwise the
    // key is looked up and the new row remembered.
    int at()
    {
        DownloadList& list = lines_.list_;
        if (hint_ < 1 || hint_ > list.count() || list.item(hint_).key != key_)
            hint_ = list.indexOf(key_);
        return hint_;
    }
    void show()
    {
        if (const int i = at())
            lines_.list_.setSubItem(i, SizeColumn, waiting_ ? waitingForConnectionText : size_);
    }

    RunLines& lines_;
    const QString key_;
    int hint_;
    QString saved_;
    QString size_;
    bool waiting_ = false;
};

// The run holds plain pointers to this object from here until the destructor takes them back, so
// the run must outlive it.
RunLines::RunLines(DownloadRun& run, DownloadList& list, DownloadUi& ui) : run_(run), list_(list), ui_(ui)
{
    run_.addObserver(this);
    run_.addDetail(this);
}

RunLines::~RunLines()
{
    run_.removeObserver(this);
    run_.removeDetail(this);
}

// Asked of the run at each call, while an entry in going_ keeps the form it was opened with;
// fetchConnections therefore looks for a column instead of asking here.
bool RunLines::oneAtATime() const
{
    return run_.options().limits.items == 1;
}

QString RunLines::linkNameOf(const QString& key) const
{
    const int i = list_.indexOf(key);
    return i ? list_.item(i).linkName : QString();
}

FetchLines* RunLines::linesOf(const ItemStatus& item)
{
    const auto found = going_.find(item.key);
    return found == going_.end() ? nullptr : found->second.lines.get();
}

void RunLines::runChanged(const RunStatus& run)
{
    ui_.setStartCaption(run.active ? stopButtonCaption : startButtonCaption);
    // exchange returns the old value, so a run's first call changes the caption alone and totals
    // can follow from the second on.
    if (!std::exchange(inRun_, true))
        return;  // the run's start
    if (!oneAtATime() && run.running > 0)
        writeTotals(run);
}

void RunLines::itemChanged(const ItemStatus& item)
{
    if (item.result) {
        if (const auto found = going_.find(item.key); found != going_.end()) {
            // The column is restored before the erase, which destroys it.
            if (found->second.column)
                found->second.column->restore();
            going_.erase(found);
        }
        // A failed item tells what its file kept; a downloaded one, that nothing is kept any more.
        const ItemResult& r = *item.result;
        if (const int i = list_.indexOf(item.key); i && (r.keptShare || r.state == itemtexts::stateDownloaded))
            paintKeptShare(list_, i, r.keptShare);
        if (oneAtATime())
            ui_.refreshCounts();
        return;
    }
    if (item.step == Step::Probing && oneAtATime()) {
        ui_.setProgressValue(0);
        ui_.setCaption(QStringLiteral("准备下载:") + item.url);
        ui_.setStatusLine(QStringLiteral("准备下载:") + linkNameOf(item.key));
    }
    // writeTotals reads bytes, length and connections from this copy, so it must follow each
    // change while the item is on its way.
    if (const auto found = going_.find(item.key); found != going_.end())
        found->second.status = item;
}

void RunLines::transferStarts(const ItemStatus& item, int index, const QString& linkName, const QString& target)
{
    Going& going = going_[item.key];
    going.status = item;
    const net::Trust& trust = run_.options().trust;
    if (oneAtATime()) {
        ui_.setConnectionLine(QStringLiteral("下载就绪!"));
        ui_.setSizeLine(QStringLiteral("0 KB"));
        ui_.setCaption(QStringLiteral("正在下载:") + linkName + QLatin1Char('(') + item.url + QLatin1Char(')'));
        ui_.setStatusLine(QStringLiteral("正在下载：") + linkName + QStringLiteral(" >> ") + getFileNameFromPath(target));
        going.lines = std::make_unique<FetchLines>(ui_, trust);
    } else {
        // The column is made before the lines that write to it; Going also declares it first, so
        // erasing the entry destroys the lines before the column.
        going.column = std::make_unique<Column>(*this, item.key, index);
        going.column->setSizeLine(QStringLiteral("0 KB"));
        going.lines = std::make_unique<FetchLines>(*going.column, trust);
    }
}

void RunLines::fetchPhase(const ItemStatus& item, FetchPhase phase)
{
    if (FetchLines* lines = linesOf(item))
        lines->fetchPhase(phase);
}

void RunLines::fetchConnections(const ItemStatus& item, int count)
{
    // No connections means the transfer waits for one. With one item at a time there is no column
    // and nothing is shown.
    if (const auto found = going_.find(item.key); found != going_.end() && found->second.column)
        found->second.column->setWaiting(count == 0);
}

void RunLines::fetchLength(const ItemStatus& item, qint64 length)
{
    if (FetchLines* lines = linesOf(item))
        lines->fetchLength(length);
}

void RunLines::fetchProgress(const ItemStatus& item, qint64 received, qint64 length)
{
    if (FetchLines* lines = linesOf(item))
        lines->fetchProgress(received, length);
}

void RunLines::fetchEnded(const ItemStatus& item, const FetchResult& result)
{
    if (FetchLines* lines = linesOf(item))
        lines->fetchEnded(result);
}

void RunLines::retryWaits(const ItemStatus& item, int attempt, std::chrono::milliseconds wait)
{
    // The state column is narrow: the whole text goes to the status line, which tells of this item
    // alone only while one item is on its way at a time.
    if (oneAtATime())
        ui_.setStatusLine(retryWaitLine(attempt, wait) + QStringLiteral("：") + linkNameOf(item.key));
}

void RunLines::failedOutside(const ItemStatus&, const QString& error)
{
    ui_.setErrorLine(error);
}

void RunLines::outOfFiles()
{
    ui_.setErrorLine(outOfFilesText);
    ui_.setStatusLine(outOfFilesText);
}

void RunLines::runEnded(const RunStatus&, bool stoppedByUser)
{
    // Makes the next run's first runChanged count as its start again.
    inRun_ = false;
    going_.clear();
    if (stoppedByUser) {
        ui_.setStatusLine(QStringLiteral("下载中断！"));
        // Lines that told of the items on their way tell of nothing now.
        if (!oneAtATime())
            showEnd();
    } else {
        ui_.setStatusLine(QStringLiteral("全部文件下载完毕！"));
        showEnd();
    }
    ui_.setStartCaption(startButtonCaption);
}

// With 4 items, 1 done, 1 failed and one on its way at 250 of 1000 bytes, the bar stands at 2 *
// 1000 + 250 = 2250 of 4000.
void RunLines::writeTotals(const RunStatus& run)
{
    // The bar counts items: each ended one whole, each on its way by the share it has received.
    constexpr qint64 steps = 1000;
    qint64 share = 0;
    QMap<QString, int> sites;
    for (const auto& [key, going] : going_) {
        const ItemStatus& item = going.status;
        // An unknown length (-1) or an empty file adds no share, which also avoids dividing by
        // zero; min keeps an item that received more than its length from counting beyond one
        // whole.
        if (item.length > 0)
            share += std::min(steps, item.bytes * steps / item.length);
        if (item.connections > 0)
            sites[siteOf(item.url)] += item.connections;
    }
    QStringList named;
    // QMap iterates in key order, so the sites keep their order from one update to the next.
    for (auto it = sites.cbegin(); it != sites.cend(); ++it)
        named << it.key() + QLatin1Char('(') + QString::number(it.value()) + QLatin1Char(')');
    ui_.refreshCounts();
    ui_.setStatusLine(runningItemsText.arg(run.running));
    ui_.setConnectionLine(named.isEmpty() ? QString() : connectionsText + named.join(connectionsSeparator));
    ui_.setSizeLine(itemsDone(run) + runBytesText.arg(kiloBytes(run.bytesIn)));
    // At least 1, so that a run without items does not give the bar an empty range.
    ui_.setProgressMaximum(std::max<qint64>(1, qint64(run.total) * steps));
    ui_.setProgressValue(qint64(run.done + run.failed + run.notDone) * steps + share);
}

void RunLines::showEnd()
{
    ui_.refreshCounts();
    ui_.setConnectionLine(QString());
    ui_.setProgressValue(0);
    ui_.setSizeLine(QStringLiteral("0 KB"));
}

}  // namespace quorvex
