#include "store/DownloadLibrary.h"

#include <algorithm>
#include <vector>

namespace quorvex::store {

namespace {
// Large enough to keep the per-call cost of the list small, small enough for the bar to move.
constexpr int loadBatch = 2000;

// Positions of the library and transition tables.
constexpr int linkNameField = 1;
constexpr int urlField = 2;
constexpr int fileTypeField = 3;
constexpr int libraryFields = 4;

QString columns(const std::vector<Field>& fields)
{
    return quoted(fields[linkNameField].name) + QLatin1Char(',') + quoted(fields[urlField].name) + QLatin1Char(',') +
           quoted(fields[fileTypeField].name);
}

// Appends one record through the prepared insert; a blank URL writes nothing.
bool WriteLvToData1(Statement& insert, const std::vector<Field>& fields, const QString& linkName, const QString& url,
                    const QString& fileType)
{
    if (url.trimmed().isEmpty())
        return true;
    insert.reset();
    return insert.bind(1, cutToLength(linkName, fields[linkNameField].length)) &&
           insert.bind(2, cutToLength(url, fields[urlField].length)) &&
           insert.bind(3, cutToLength(fileType, fields[fileTypeField].length)) && insert.run();
}

void blankAndCheckAll(DownloadList& list)
{
    list.clearColumn(StateColumn);
    list.clearColumn(SizeColumn);
    list.setAllChecks(true);
}
} // namespace

std::optional<LoadResult> AddData1ToLv(Database& db, const QString& table, DownloadList& list,
                                       const LoadProgress& progress)
{
    const auto fields = db.fields(table, libraryFields);
    if (!fields)
        return std::nullopt;
    // The count and the rows come from one snapshot, so the bar's maximum fits what is read.
    Transaction snapshot(db.connection(), Transaction::Kind::Read);
    const int n = db.countRecords(table);
    if (n <= 0)
        return LoadResult{};
    Statement select = db.connection().prepare(QStringLiteral("SELECT ") + columns(*fields) + QStringLiteral(" FROM ") +
                                               quoted(table) + QStringLiteral(" ORDER BY rowid"));
    if (!select.isValid()) {
        db.fail();
        return std::nullopt;
    }
    if (progress)
        progress(0, n);
    LoadResult result;
    std::vector<NewItem> batch;
    batch.reserve(loadBatch);
    const auto flush = [&] {
        result.added += list.addMany(batch);
        batch.clear();
        if (progress)
            progress(std::min(result.records, n), n);
    };
    while (select.next()) {
        NewItem item;
        item.linkName = select.text(0);
        item.url = select.text(1);
        item.fileType = select.text(2);
        item.key = item.url + item.linkName;
        batch.push_back(std::move(item));
        ++result.records;
        if (int(batch.size()) == loadBatch)
            flush();
    }
    const bool failed = select.failed();
    if (failed)
        db.fail();
    flush();
    if (progress)
        progress(0, n);
    if (failed)
        return std::nullopt;
    return result;
}

bool loadTransitionList(Database& db, DownloadList& list, const LoadProgress& progress)
{
    const auto loaded = AddData1ToLv(db, tables::transition, list, progress);
    if (loaded && loaded->records > 0)
        blankAndCheckAll(list);
    return loaded.has_value();
}

bool openDownloadLibrary(Database& db, DownloadList& list, const LoadProgress& progress)
{
    const bool read = AddData1ToLv(db, tables::downloadLibrary, list, progress).has_value();
    blankAndCheckAll(list);
    return read;
}

bool 写入Vantro网页下载数据库(Database& db, const DownloadList& list, bool emptyFirst)
{
    const auto fields = db.fields(tables::downloadLibrary, libraryFields);
    if (!fields)
        return false;
    // The old records go only together with the new ones arriving: a failure keeps the library whole.
    Transaction transaction(db.connection(), Transaction::Kind::Write);
    if (!transaction.isActive())
        return db.fail();
    if (emptyFirst && !db.clearDownloadLibrary())
        return false;
    Statement insert =
        db.connection().prepare(QStringLiteral("INSERT INTO ") + quoted(tables::downloadLibrary) + QLatin1Char('(') +
                                columns(*fields) + QStringLiteral(") VALUES (?,?,?)"));
    if (!insert.isValid())
        return db.fail();
    for (int i = 1; i <= list.count(); ++i) {
        const DownloadItem& item = list.item(i);
        if (!WriteLvToData1(insert, *fields, item.linkName, item.url(), item.fileType()))
            return db.fail();
    }
    return transaction.commit() || db.fail();
}

} // namespace quorvex::store
