#pragma once

#include "core/report/Cause.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quorvex::store {

class Database;

// Tables of this program's own in the keyed database; the main product never reads them.
namespace tables {
inline const QString reportRuns = QStringLiteral("Quorvex_下载报告");
inline const QString reportItems = QStringLiteral("Quorvex_下载报告项");
}  // namespace tables

// One run as its report keeps it.
struct ReportRun {
    qint64 number = 0;  // given by the store, rising from run to run
    QDateTime started, ended;
    bool stoppedByUser = false;
    // Counted by the store from the items' states.
    int items = 0, downloaded = 0, failed = 0, notDownloaded = 0;
};

// How one item of a run ended.
struct ReportItem {
    int ordinal = 0;  // its place among the run's items, from 1; the store numbers them in order
    QString key;      // the list's key: URL immediately followed by the link name
    QString linkName;
    QString url;       // the address asked for
    QString finalUrl;  // where the redirects led; empty when nowhere else
    QString state;     // "已经下载", "无法下载" or "没有下载"
    Cause cause = Cause::None;
    QString causeText;  // the reason as the user reads it
    int httpStatus = 0;
    qint64 bytes = 0;
    qint64 length = -1;  // -1 when unknown
    qint64 milliseconds = 0;
    int attempts = 0;
    QDateTime ended;
    QString target;  // where the file went or was to go
    QString digest;  // of a placed file, as "sha-256=<hex>"; empty when none was made
};

struct ReportFilter {
    // Only the items that did not arrive (a skipped one did: its file was there).
    bool failedOnly = false;
    std::optional<Cause> cause;
};

struct CauseCount {
    Cause cause;
    int count;
};

// Writes the run and every item's row in one transaction, the items numbered in the order given.
// The run's number, or nullopt (db.lastError()) with nothing of the run written.
std::optional<qint64> writeRunReport(Database& db, const ReportRun& run, const std::vector<ReportItem>& items);
// Drops all but the newest `keep` runs (at least one stays), with their rows, in a transaction of
// its own: once a run's report is written, as the rows dropped would slow that write by their
// number. False (db.lastError()) with nothing dropped.
bool dropOldReports(Database& db, int keep);
// The kept runs, newest first. No report yet reads as none.
std::optional<std::vector<ReportRun>> readReportRuns(Database& db);
// The run's items in their order, as the filter lets them through; none for a run not kept.
std::optional<std::vector<ReportItem>> readReportItems(Database& db, qint64 run, const ReportFilter& filter = {});
// How many of the run's items ended for each cause, in the order of the causes; causes no item had
// are left out.
std::optional<std::vector<CauseCount>> readCauseCounts(Database& db, qint64 run);

}  // namespace quorvex::store
