#include "core/store/DownloadLibrary.h"

#include <algorithm>
#include <tuple>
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
}  // namespace

std::optional<LoadResult> AddData1ToLv(Database& db, const QString& table, DownloadList& list,
                                       const LoadProgress& progress)
{
    const auto fields = db.fields(table, libraryFields);
    if (!fields)
        return std::nullopt;
    // The count and the rows come from one snapshot, so the bar's maximum fits what is read.
    Transaction snapshot(db.connection(), Transaction::Kind::Read);
    const std::optional<int> counted = db.countRecords(table);
    if (!counted)
        return std::nullopt;
    const int n = *counted;
    if (n == 0)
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

namespace {
// Writes links into a library-shaped table in one transaction; `link(i)` gives the i-th of `count`.
template <typename LinkAt>
bool writeLinks(Database& db, const QString& table, bool emptyFirst, int count, const LinkAt& link)
{
    const auto fields = db.fields(table, libraryFields);
    if (!fields)
        return false;
    // The old records go only together with the new ones arriving: a failure keeps the table whole.
    Transaction transaction(db.connection(), Transaction::Kind::Write);
    if (!transaction.isActive())
        return db.fail();
    if (emptyFirst && !db.clearTable(table))
        return false;
    Statement insert = db.connection().prepare(QStringLiteral("INSERT INTO ") + quoted(table) + QLatin1Char('(') +
                                               columns(*fields) + QStringLiteral(") VALUES (?,?,?)"));
    if (!insert.isValid())
        return db.fail();
    for (int i = 0; i < count; ++i) {
        const auto& [linkName, url, fileType] = link(i);
        if (!WriteLvToData1(insert, *fields, linkName, url, fileType))
            return db.fail();
    }
    return transaction.commit() || db.fail();
}
}  // namespace

bool 写入Vantro网页下载数据库(Database& db, const DownloadList& list, bool emptyFirst)
{
    return writeLinks(db, tables::downloadLibrary, emptyFirst, list.count(), [&](int i) {
        const DownloadItem& item = list.item(i + 1);
        return std::tie(item.linkName, item.url(), item.fileType());
    });
}

bool appendLinks(Database& db, const QString& table, const std::vector<NewItem>& links)
{
    return writeLinks(db, table, false, int(links.size()), [&](int i) {
        const NewItem& link = links[size_t(i)];
        return std::tie(link.linkName, link.url, link.fileType);
    });
}

std::optional<std::vector<QStringList>> readRecords(Database& db, const QString& table)
{
    const auto fields = db.fields(table, 1);
    if (!fields)
        return std::nullopt;
    Statement select =
        db.connection().prepare(QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" ORDER BY rowid"));
    if (!select.isValid()) {
        db.fail();
        return std::nullopt;
    }
    std::vector<QStringList> records;
    while (select.next()) {
        QStringList record;
        for (int column = 0; column < int(fields->size()); ++column)
            record << select.text(column);
        records.push_back(std::move(record));
    }
    if (select.failed()) {
        db.fail();
        return std::nullopt;
    }
    return records;
}

}  // namespace quorvex::store
