/*
 * Stores the report of a download run in two tables, one row for the run and one per item, and
 * reads runs, items and cause counts back. A write creates missing tables, totals the items by
 * state, inserts the run, takes its rowid as the run number and files the items under that number,
 * all before one commit. The readers share a template that checks for the tables, binds the query
 * and turns each row into a struct. Columns are matched by position throughout: binds count from
 * 1, reads from 0.
 */
#include "core/store/RunReports.h"

#include "core/list/ItemTexts.h"
#include "core/store/Database.h"

#include <algorithm>

namespace quorvex::store {

namespace {
// readReportRuns picks these up by index 0 to 7, so a change of order here must be made there too.
const QString runColumns =
    QStringLiteral("\"编号\", \"开始\", \"结束\", \"用户停止\", \"项数\", \"已经下载\", \"无法下载\", \"没有下载\"");
// bindItem fills these as parameters 1 to 17 and readReportItems reads them as 0 to 16. A column
// added in the middle shifts both, and the insert needs one more placeholder.
const QString itemColumns = QStringLiteral(
    "\"运行\", \"序号\", \"键\", \"链接名称\", \"网址\", \"最终网址\", \"状态\", \"原因\", \"原因说明\", "
    "\"HTTP状态\", \"字节\", \"长度\", \"毫秒\", \"尝试次数\", \"结束\", \"目标\", \"摘要\"");

// Executed at every report, so each statement must do nothing when its object exists. For that
// reason a column added here does not reach a table already made.
QStringList schemaStatements()
{
    // An INTEGER PRIMARY KEY is SQLite's rowid itself: an insert that leaves it out gets one more
    // than the largest present, so after run 7 comes run 8.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tables::reportRuns) +
            QStringLiteral("(\"编号\" INTEGER PRIMARY KEY, \"开始\" INTEGER, \"结束\" INTEGER, \"用户停止\" INTEGER, "
                           "\"项数\" INTEGER, \"已经下载\" INTEGER, \"无法下载\" INTEGER, \"没有下载\" INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tables::reportItems) +
            QStringLiteral("(\"运行\" INTEGER NOT NULL, \"序号\" INTEGER NOT NULL, \"键\" TEXT, \"链接名称\" TEXT, "
                           "\"网址\" TEXT, \"最终网址\" TEXT, \"状态\" TEXT, \"原因\" TEXT, \"原因说明\" TEXT, "
                           "\"HTTP状态\" INTEGER, \"字节\" INTEGER, \"长度\" INTEGER, \"毫秒\" INTEGER, "
                           "\"尝试次数\" INTEGER, \"结束\" INTEGER, \"目标\" TEXT, \"摘要\" TEXT)"),
        // A run's rows are written in their order and one after another, so this index only ever grows
        // at its end: a run is read and dropped as one range.
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"Quorvex_下载报告项_运行\" ON ") + quoted(tables::reportItems) +
            QStringLiteral("(\"运行\")"),
    };
}

// An invalid time is stored as 0, which timeOf turns back into an invalid one.
qint64 msecs(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QDateTime timeOf(qint64 msecs)
{
    return msecs > 0 ? QDateTime::fromMSecsSinceEpoch(msecs) : QDateTime();
}

// A key is its item's address followed by its name unless the address was changed since: only
// then is it kept, as every byte of 100,000 rows is encrypted at the run's end.
QString keptKey(const ReportItem& item)
{
    // The length test makes the two parts cover the key without overlap: address "aba" and name
    // "ba" would both match the key "aba", but 3 is not 3 + 2, so that key is stored. An empty
    // result tells readReportItems to join the two again.
    return item.key.size() == item.url.size() + item.linkName.size() && item.key.startsWith(item.url) &&
                   item.key.endsWith(item.linkName)
               ? QString()
               : item.key;
}

// One prepared statement serves all items of a run; SQLite takes new values only after the reset.
bool bindItem(Statement& insert, qint64 run, int ordinal, const ReportItem& item)
{
    insert.reset();
    return insert.bind(1, run) && insert.bind(2, qint64(ordinal)) && insert.bind(3, keptKey(item)) &&
           insert.bind(4, item.linkName) && insert.bind(5, item.url) && insert.bind(6, item.finalUrl) &&
           insert.bind(7, item.state) && insert.bind(8, causeCode(item.cause)) && insert.bind(9, item.causeText) &&
           insert.bind(10, qint64(item.httpStatus)) && insert.bind(11, item.bytes) && insert.bind(12, item.length) &&
           insert.bind(13, item.milliseconds) && insert.bind(14, qint64(item.attempts)) &&
           insert.bind(15, msecs(item.ended)) && insert.bind(16, item.target) && insert.bind(17, item.digest);
}

// Every run older than the newest `keep`, with its rows, inside the caller's transaction.
bool dropRunsBeyond(Connection& connection, int keep)
{
    // The offset skips the runs to keep, so the one row returned is the newest to go. With runs 1
    // to 12 and keep 10, runs 12 to 3 are skipped and 2 comes back; everything up to 2 is then
    // deleted. A keep of 0 or less counts as 1.
    Statement newestDropped = connection.prepare(QStringLiteral("SELECT \"编号\" FROM ") + quoted(tables::reportRuns) +
                                                 QStringLiteral(" ORDER BY \"编号\" DESC LIMIT 1 OFFSET ?"));
    if (!newestDropped.isValid() || !newestDropped.bind(1, qint64(std::max(keep, 1))))
        return false;
    // No row means either that there are no more runs than are kept, which is success, or that the
    // query broke.
    if (!newestDropped.next())
        return !newestDropped.failed();
    const qint64 last = newestDropped.integer(0);
    for (const QString& table : {tables::reportItems, tables::reportRuns}) {
        Statement drop = connection.prepare(
            QStringLiteral("DELETE FROM ") + quoted(table) + QStringLiteral(" WHERE ") +
            (table == tables::reportItems ? QStringLiteral("\"运行\"") : QStringLiteral("\"编号\"")) +
            QStringLiteral(" <= ?"));
        if (!drop.isValid() || !drop.bind(1, last) || !drop.run())
            return false;
    }
    return true;
}

// The tables are made with the first report: until then there is nothing to read.
std::optional<bool> hasReports(Database& db)
{
    // Three answers: nullopt when the lookup fails, false when either table is missing, true when
    // both are there.
    const std::optional<bool> runs = db.hasTable(tables::reportRuns);
    if (!runs || !*runs)
        return runs;
    return db.hasTable(tables::reportItems);
}

// The rows a query over the reports gives, in one snapshot; none before the first report.
template <typename Row, typename Bind, typename Make>
std::optional<std::vector<Row>> readRows(Database& db, const QString& sql, const Bind& bind, const Make& make)
{
    // Opened before the table check, so that the check and the query see the same state of the
    // database.
    Transaction snapshot(db.connection(), Transaction::Kind::Read);
    const std::optional<bool> kept = hasReports(db);
    if (!kept)
        return std::nullopt;
    std::vector<Row> rows;
    if (!*kept)
        return rows;
    Statement query = db.connection().prepare(sql);
    if (!query.isValid() || !bind(query)) {
        db.fail();
        return std::nullopt;
    }
    while (query.next())
        rows.push_back(make(query));
    // The loop ends both at the last row and on an error; without this test a list cut short would
    // pass for a whole one.
    if (query.failed()) {
        db.fail();
        return std::nullopt;
    }
    return rows;
}
}  // namespace

// Only the times and the stop flag are taken from the run passed in; its number and counters are
// ignored, as they are worked out here.
std::optional<qint64> writeRunReport(Database& db, const ReportRun& run, const std::vector<ReportItem>& items)
{
    Connection& connection = db.connection();
    Transaction transaction(connection, Transaction::Kind::Write);
    if (!transaction.isActive()) {
        db.fail();
        return std::nullopt;
    }
    const auto failed = [&db]() -> std::optional<qint64> {
        db.fail();
        return std::nullopt;
    };
    // Inside the transaction, since SQLite undoes table creation too: a failed first report leaves
    // no empty tables behind.
    for (const QString& statement : schemaStatements()) {
        if (!connection.exec(statement))
            return failed();
    }
    int downloaded = 0, failedItems = 0, notDownloaded = 0;
    for (const ReportItem& item : items) {
        // Each comparison adds 0 or 1. An item whose state is none of the three still counts in
        // the total, so the three sums may come to less than the number of items.
        downloaded += item.state == itemtexts::stateDownloaded;
        failedItems += item.state == itemtexts::stateFailed;
        notDownloaded += item.state == itemtexts::stateNotDownloaded;
    }
    Statement addRun = connection.prepare(QStringLiteral("INSERT INTO ") + quoted(tables::reportRuns) +
                                          QStringLiteral(" (\"开始\", \"结束\", \"用户停止\", \"项数\", \"已经下载\", "
                                                         "\"无法下载\", \"没有下载\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
    if (!addRun.isValid() || !addRun.bind(1, msecs(run.started)) || !addRun.bind(2, msecs(run.ended)) ||
        !addRun.bind(3, qint64(run.stoppedByUser)) || !addRun.bind(4, qint64(items.size())) ||
        !addRun.bind(5, qint64(downloaded)) || !addRun.bind(6, qint64(failedItems)) ||
        !addRun.bind(7, qint64(notDownloaded)) || !addRun.run())
        return failed();
    // Must be asked before the first item goes in, because every item row inserted on this
    // connection changes the answer.
    Statement number = connection.prepare(QStringLiteral("SELECT last_insert_rowid()"));
    if (!number.isValid() || !number.next())
        return failed();
    const qint64 runNumber = number.integer(0);
    Statement insert = connection.prepare(
        QStringLiteral("INSERT INTO ") + quoted(tables::reportItems) + QStringLiteral(" (") + itemColumns +
        QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!insert.isValid())
        return failed();
    int ordinal = 0;
    for (const ReportItem& item : items) {
        // Numbering starts at 1 and ignores the ordinal the item carries. Inserting in list order
        // also makes the rowids rise with it, which the reader sorts by.
        if (!bindItem(insert, runNumber, ++ordinal, item) || !insert.run())
            return failed();
    }
    if (!transaction.commit())
        return failed();
    return runNumber;
}

bool dropOldReports(Database& db, int keep)
{
    // Without tables there is nothing to drop, and the write transaction is not even begun.
    const std::optional<bool> kept = hasReports(db);
    if (!kept)
        return false;
    if (!*kept)
        return true;
    Transaction transaction(db.connection(), Transaction::Kind::Write);
    // The commit is reached only when both tables were trimmed.
    if (!transaction.isActive() || !dropRunsBeyond(db.connection(), keep) || !transaction.commit())
        return db.fail();
    return true;
}

std::optional<std::vector<ReportRun>> readReportRuns(Database& db)
{
    return readRows<ReportRun>(
        db,
        QStringLiteral("SELECT ") + runColumns + QStringLiteral(" FROM ") + quoted(tables::reportRuns) +
            QStringLiteral(" ORDER BY \"编号\" DESC"),
        [](Statement&) { return true; },
        [](const Statement& row) {
            ReportRun run;
            run.number = row.integer(0);
            run.started = timeOf(row.integer(1));
            run.ended = timeOf(row.integer(2));
            run.stoppedByUser = row.integer(3) != 0;
            run.items = int(row.integer(4));
            run.downloaded = int(row.integer(5));
            run.failed = int(row.integer(6));
            run.notDownloaded = int(row.integer(7));
            return run;
        });
}

// The filter is applied in SQL: with ?2 at 0 the bracket holds for every row, with 1 it needs a
// state other than downloaded and a cause other than skipped. The parameters are numbered so that
// ?5 can be used twice and bound once. Within one run the index already lists rows by rowid, so
// the ordering needs no separate sort.
std::optional<std::vector<ReportItem>> readReportItems(Database& db, qint64 run, const ReportFilter& filter)
{
    // An item failed when it did not arrive: neither downloaded nor skipped because its file was there.
    return readRows<ReportItem>(
        db,
        QStringLiteral("SELECT ") + itemColumns + QStringLiteral(" FROM ") + quoted(tables::reportItems) +
            QStringLiteral(" WHERE \"运行\" = ?1 AND (?2 = 0 OR (\"状态\" <> ?3 AND \"原因\" <> ?4))"
                           " AND (?5 = '' OR \"原因\" = ?5) ORDER BY rowid"),
        [&](Statement& query) {
            return query.bind(1, run) && query.bind(2, qint64(filter.failedOnly)) &&
                   query.bind(3, itemtexts::stateDownloaded) && query.bind(4, causeCode(Cause::Skipped)) &&
                   query.bind(5, filter.cause ? causeCode(*filter.cause) : QString());
        },
        [](const Statement& row) {
            ReportItem item;
            // Column 0, the run number, is passed over: the caller asked by it.
            item.ordinal = int(row.integer(1));
            item.linkName = row.text(3);
            item.url = row.text(4);
            item.key = row.text(2);
            // Undoes keptKey, which leaves out a key that equals the address followed by the name.
            if (item.key.isEmpty())
                item.key = item.url + item.linkName;
            item.finalUrl = row.text(5);
            item.state = row.text(6);
            // A code this program does not know becomes Other, so the row is still shown.
            item.cause = causeFromCode(row.text(7)).value_or(Cause::Other);
            item.causeText = row.text(8);
            item.httpStatus = int(row.integer(9));
            item.bytes = row.integer(10);
            item.length = row.integer(11);
            item.milliseconds = row.integer(12);
            item.attempts = int(row.integer(13));
            item.ended = timeOf(row.integer(14));
            item.target = row.text(15);
            item.digest = row.text(16);
            return item;
        });
}

// The query groups by the stored code, not by Cause, so several rows may map to the same cause and
// are joined afterwards.
std::optional<std::vector<CauseCount>> readCauseCounts(Database& db, qint64 run)
{
    auto counts = readRows<CauseCount>(
        db,
        QStringLiteral("SELECT \"原因\", count(*) FROM ") + quoted(tables::reportItems) +
            QStringLiteral(" WHERE \"运行\" = ? GROUP BY \"原因\""),
        [&](Statement& query) { return query.bind(1, run); },
        [](const Statement& row) {
            return CauseCount{causeFromCode(row.text(0)).value_or(Cause::Other), int(row.integer(1))};
        });
    if (!counts)
        return counts;
    // Codes another program wrote count as "other", once.
    std::vector<CauseCount> merged;
    // Two unknown codes with 2 and 3 items, beside 4 items stored as other, become a single Other
    // of 9.
    for (const CauseCount& count : *counts) {
        const auto same =
            std::find_if(merged.begin(), merged.end(), [&](const CauseCount& c) { return c.cause == count.cause; });
        if (same != merged.end())
            same->count += count.count;
        else
            merged.push_back(count);
    }
    // SQL grouped by code text; callers are promised the order of the enum.
    std::sort(merged.begin(), merged.end(), [](const CauseCount& a, const CauseCount& b) { return a.cause < b.cause; });
    return merged;
}

}  // namespace quorvex::store
