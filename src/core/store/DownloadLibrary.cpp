#include "core/store/DownloadLibrary.h"

#include "core/probe/UrlRoutines.h"

#include <algorithm>
#include <functional>
#include <iterator>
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

namespace {
// Reads the links of a library-shaped table in table order, inside the caller's transaction, and
// hands them on in batches. n is the count the caller read in the same transaction.
bool readLinks(Database& db, const QString& table, const std::vector<Field>& fields, int n,
               const LoadProgress& progress, const std::function<void(std::vector<NewItem>&)>& take,
               std::vector<RefusedLink>& refused)
{
    Statement select = db.connection().prepare(QStringLiteral("SELECT ") + columns(fields) + QStringLiteral(" FROM ") +
                                               quoted(table) + QStringLiteral(" ORDER BY rowid"));
    if (!select.isValid())
        return db.fail();
    if (progress)
        progress(0, n);
    int records = 0;
    std::vector<NewItem> batch;
    batch.reserve(loadBatch);
    const auto flush = [&] {
        take(batch);
        batch.clear();
        if (progress)
            progress(std::min(records, n), n);
    };
    while (select.next()) {
        NewItem item;
        item.linkName = select.text(0);
        const QString given = select.text(1);
        const IncomingAddress address = unwrapAddress(given);
        ++records;
        if (address.refused()) {
            refused.push_back({item.linkName, given, address});
            continue;
        }
        const bool unwrapped = address.url != given;
        item.url = withInvisibleEncoded(address.url);
        item.fileType = unwrapped ? urlFileType(item.url) : select.text(2);
        item.key = item.url + item.linkName;
        batch.push_back(std::move(item));
        if (int(batch.size()) == loadBatch)
            flush();
    }
    const bool failed = select.failed();
    if (failed)
        db.fail();
    flush();
    if (progress)
        progress(0, n);
    return !failed;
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
    if (*counted == 0)
        return LoadResult{};
    LoadResult result;
    const bool read = readLinks(
        db, table, *fields, *counted, progress,
        [&](std::vector<NewItem>& batch) {
            result.records += int(batch.size());
            result.added += list.addMany(batch);
        },
        result.refused);
    if (!read)
        return std::nullopt;
    result.records += int(result.refused.size());
    return result;
}

std::optional<LoadResult> takeTransitionList(Database& db, DownloadList& list, const LoadProgress& progress)
{
    const auto fields = db.fields(tables::transition, libraryFields);
    if (!fields)
        return std::nullopt;
    // Reading and emptying under one write lock: a hand-over waits for the take or comes after it,
    // so each record is taken exactly once.
    std::vector<NewItem> taken;
    LoadResult result;
    {
        Transaction transaction(db.connection(), Transaction::Kind::Write);
        if (!transaction.isActive()) {
            db.fail();
            return std::nullopt;
        }
        const std::optional<int> counted = db.countRecords(tables::transition);
        if (!counted)
            return std::nullopt;
        if (*counted == 0)
            return LoadResult{};
        const bool read =
            readLinks(
                db, tables::transition, *fields, *counted, progress,
                [&](std::vector<NewItem>& batch) { std::move(batch.begin(), batch.end(), std::back_inserter(taken)); },
                result.refused);
        if (!read || !db.clearTable(tables::transition))
            return std::nullopt;
        if (!transaction.commit()) {
            db.fail();
            return std::nullopt;
        }
    }
    // Only links that have left the table join the list: a failed take leaves both as they were.
    result.records = int(taken.size() + result.refused.size());
    result.added = list.addMany(taken, true);
    return result;
}

bool loadTransitionList(Database& db, DownloadList& list, const LoadProgress& progress,
                        std::vector<RefusedLink>* refused)
{
    const auto loaded = takeTransitionList(db, list, progress);
    if (loaded && loaded->records > 0)
        blankAndCheckAll(list);
    if (loaded && refused)
        *refused = loaded->refused;
    return loaded.has_value();
}

QStringList refusedLines(const std::vector<RefusedLink>& refused)
{
    QStringList lines;
    for (const RefusedLink& r : refused)
        lines << r.linkName + QStringLiteral("  ") + r.url + QStringLiteral("：") + r.why.refusal;
    return lines;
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
