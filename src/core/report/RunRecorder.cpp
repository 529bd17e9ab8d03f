/*
 * Collects a row per item in memory while a run's observer calls come in, then hands copies to a
 * pool thread that writes them to the database. Each write's result is given out at most once, by
 * written() or by waitForWrite(), and told_ records that this has happened. runFacts turns such a
 * result into what a command is told, reading the rows back to make the report file.
 */
#include "core/report/RunRecorder.h"

#include "core/report/ReportJson.h"
#include "core/store/Database.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

namespace quorvex {

namespace {
// Runs on the pool thread, so it works only from its arguments and its own connection and touches
// no member of RunRecorder.
ReportWritten writeReport(const ReportPlace& place, const store::ReportRun& run,
                          const std::vector<store::ReportItem>& items)
{
    ReportWritten result;
    store::Database db;
    if (!db.open(place.productFolder, place.password)) {
        result.failure = db.lastError();
        return result;
    }
    const std::optional<qint64> number = store::writeRunReport(db, run, items);
    if (!number) {
        result.failure = db.lastError();
        return result;
    }
    result.run = *number;
    // The report stands once written: old runs that stay a while longer harm nobody.
    store::dropOldReports(db, place.keep);
    // Read back because the recorder fills in only the times and stoppedByUser; the counts come
    // from the store.
    if (const auto runs = store::readReportRuns(db)) {
        for (const store::ReportRun& r : *runs) {
            if (r.number == *number)
                result.report = r;
        }
    }
    return result;
}

QString linkNameOf(const ItemStatus& item)
{
    // A key is expected to be the address followed by the link name: key "UV" with address "U"
    // gives "V". Any other key gives an empty name.
    return item.key.startsWith(item.url) ? item.key.mid(item.url.size()) : QString();
}
}  // namespace

desktop::RunFacts runFacts(const ReportWritten& written, std::optional<Failure>* fileFailure)
{
    // The counts are copied before the database is opened, so each early return below still
    // delivers them, just without a report path.
    desktop::RunFacts facts;
    facts.run = written.run;
    facts.total = written.report.items;
    facts.downloaded = written.report.downloaded;
    facts.failed = written.report.failed;
    facts.notDownloaded = written.report.notDownloaded;
    store::Database db;
    if (written.failure || !db.openFromSettings())
        return facts;
    const auto items = store::readReportItems(db, written.run);
    const auto causes = store::readCauseCounts(db, written.run);
    if (!items || !causes)
        return facts;
    const ReportFile file = writeReportFile(reportJson(written.report, *causes, &*items));
    if (file.failure)
        *fileFailure = file.failure;
    else
        facts.reportPath = file.path;
    return facts;
}

RunRecorder::RunRecorder(RunControl& run, ReportPlace place, QObject* parent)
    : QObject(parent), run_(run), place_(std::move(place))
{
    clock_.start();
    connect(&writing_, &QFutureWatcher<ReportWritten>::finished, this, [this] {
        // The signal arrives through the event loop, by which time waitForWrite() or runEnded()
        // may already have given out this result.
        if (told_)
            return;
        told_ = true;
        emit written(writing_.result());
    });
    run_.addObserver(this);
}

RunRecorder::~RunRecorder()
{
    // Unregistering first means no further run end can start a write while this one is waited for.
    run_.removeObserver(this);
    writing_.waitForFinished();
}

std::optional<ReportWritten> RunRecorder::waitForWrite()
{
    // told_ starts out true, so a call before any run has ended returns here and never asks the
    // empty future for a result.
    if (told_)
        return std::nullopt;
    writing_.waitForFinished();
    told_ = true;
    return writing_.result();
}

void RunRecorder::begin()
{
    recording_ = true;
    report_ = {};
    report_.started = QDateTime::currentDateTime();
    items_.clear();
    index_.clear();
    startedMs_.clear();
}

void RunRecorder::runChanged(const RunStatus& status)
{
    if (status.active && !recording_)
        begin();
}

void RunRecorder::itemChanged(const ItemStatus& item)
{
    // An item's change may come before the run's own, so either one can open the recording.
    if (!recording_)
        begin();
    // A new key gets the current size as its index, which is the slot emplace_back fills next: the
    // third new item gets 2. A known key keeps its slot, so a later result overwrites the row.
    auto [at, added] = index_.try_emplace(item.key, items_.size());
    if (added) {
        items_.emplace_back();
        startedMs_[item.key] = clock_.elapsed();
    }
    // Until a result comes the row's state stays empty, which is how runEnded recognises items to
    // leave out.
    if (!item.result)
        return;
    const ItemResult& r = *item.result;
    store::ReportItem& row = items_[at->second];
    row.key = item.key;
    row.linkName = linkNameOf(item);
    row.url = item.url;
    row.state = r.state;
    row.cause = causeOf(r, item.url);
    row.causeText = r.text;
    row.httpStatus = r.httpStatus;
    row.bytes = item.bytes;
    row.length = item.length;
    // Measured from the item's first change in this run: first seen at 4000 and ended at 6500
    // gives 2500, waits between attempts included.
    row.milliseconds = clock_.elapsed() - startedMs_[item.key];
    row.attempts = item.attempts;
    row.ended = QDateTime::currentDateTime();
    row.target = r.target;
    row.digest = r.digest;
}

void RunRecorder::runEnded(const RunStatus&, bool stoppedByUser)
{
    if (!recording_)
        return;
    recording_ = false;
    report_.ended = QDateTime::currentDateTime();
    report_.stoppedByUser = stoppedByUser;
    // Items that moved but never ended (a step the run passed over) are not the report's.
    std::vector<store::ReportItem> items;
    items.reserve(items_.size());
    for (store::ReportItem& item : items_) {
        if (!item.state.isEmpty())
            items.push_back(std::move(item));
    }
    items_.clear();
    index_.clear();
    startedMs_.clear();
    // One write at a time: the one before is through first.
    writing_.waitForFinished();
    // Once setFuture is called the watcher follows the new write only, so a result not yet given
    // out must be emitted here or it would be lost.
    if (!told_)
        emit written(writing_.result());
    // Reset before the new future is set, so that its finished signal is passed on.
    told_ = false;
    writing_.setFuture(QtConcurrent::run(writeReport, place_, report_, std::move(items)));
}

}  // namespace quorvex
