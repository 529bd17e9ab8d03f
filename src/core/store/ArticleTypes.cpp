/*
 * Keeps the article type names, one record each, listed in rowid order. Every edit runs through
 * editFirst, which reads the table's layout, opens a write transaction, finds the first record of
 * the name and lets the caller's lambda act on it. Only Done is committed; the other outcomes
 * leave the table unchanged. Names are always bound as values, while the column name, which cannot
 * be bound, is put into the SQL quoted.
 */
#include "core/store/ArticleTypes.h"

#include <algorithm>

namespace quorvex::store {

namespace {
// What the statements need to know of the name column, taken from the table itself at each
// operation, so neither its name nor its length is fixed in this code.
struct TypeTable {
    QString column;  // the name field, quoted
    int length = -1;
};

std::optional<TypeTable> typeTable(Database& db)
{
    // The name is the second field, index 1. The indexing below relies on a successful fields()
    // call giving at least two.
    constexpr int nameField = 1;
    const auto fields = db.fields(tables::articleTypes, nameField + 1);
    if (!fields)
        return std::nullopt;
    return TypeTable{quoted((*fields)[nameField].name), (*fields)[nameField].length};
}

// Lets a failing step record the database's error and give its result in one expression.
TypeEdit failed(Database& db)
{
    db.fail();
    return TypeEdit::Failed;
}

// The record number of the first type of that name; 0 when there is none, nullopt on failure.
std::optional<qint64> findFirst(Database& db, const TypeTable& table, const QString& name)
{
    Statement find = db.connection().prepare(QStringLiteral("SELECT rowid FROM ") + quoted(tables::articleTypes) +
                                             QStringLiteral(" WHERE ") + table.column +
                                             QStringLiteral(" = ? ORDER BY rowid LIMIT 1"));
    if (!find.isValid() || !find.bind(1, name)) {
        db.fail();
        return std::nullopt;
    }
    // next() is false both when no row matches and when the query breaks off, so failed() has to
    // be asked before the answer can be "none".
    if (find.next())
        return find.integer(0);
    if (find.failed()) {
        db.fail();
        return std::nullopt;
    }
    return 0;
}

// Looks the name up and lets `edit` act on the record found (0: none) in one transaction, kept when
// the edit is Done.
template <class Edit> TypeEdit editFirst(Database& db, const QString& name, Edit edit)
{
    const auto table = typeTable(db);
    if (!table)
        return TypeEdit::Failed;
    // Begun before the lookup, so that the record found, or its absence, still holds when the edit
    // acts on it.
    Transaction transaction(db.connection(), Transaction::Kind::Write);
    if (!transaction.isActive())
        return failed(db);
    // The name is cut just as it is when stored. Otherwise an overlong name would miss its own
    // shortened record, and creating it twice would add it twice.
    const auto record = findFirst(db, *table, cutToLength(name, table->length));
    if (!record)
        return TypeEdit::Failed;
    const TypeEdit result = edit(*table, *record);
    // Any result but Done leaves the transaction uncommitted as it goes out of scope. A commit
    // that fails turns Done into Failed.
    if (result == TypeEdit::Done && !transaction.commit())
        return failed(db);
    return result;
}
}  // namespace

std::optional<QStringList> articleTypes(Database& db)
{
    const auto table = typeTable(db);
    if (!table)
        return std::nullopt;
    Statement select = db.connection().prepare(QStringLiteral("SELECT ") + table->column + QStringLiteral(" FROM ") +
                                               quoted(tables::articleTypes) + QStringLiteral(" ORDER BY rowid"));
    QStringList names;
    // An invalid statement skips the loop and is caught by the test after it. That test also drops
    // the names gathered so far if reading breaks off midway, so a caller gets the whole list or
    // nullopt.
    while (select.isValid() && select.next())
        names << select.text(0);
    if (!select.isValid() || select.failed()) {
        db.fail();
        return std::nullopt;
    }
    return names;
}

// Drops both kinds of straight quote and all white space, inner blanks too, then lowers the case:
// My "New" Type becomes mynewtype.
QString cleanArticleTypeName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char('"') && c != QLatin1Char('\'') && !c.isSpace())
            out += c;
    }
    return out.toLower();
}

TypeEdit createArticleType(Database& db, const QString& text)
{
    // Cleaning comes before the lookup, so "News" and "ne ws" both count as "news" and the second
    // is refused as Exists. Text made up only of quotes and blanks ends as Empty without touching
    // the database.
    const QString name = cleanArticleTypeName(text);
    if (name.isEmpty())
        return TypeEdit::Empty;
    return editFirst(db, name, [&](const TypeTable& table, qint64 record) {
        if (record != 0)
            return TypeEdit::Exists;
        Statement insert = db.connection().prepare(QStringLiteral("INSERT INTO ") + quoted(tables::articleTypes) +
                                                   QLatin1Char('(') + table.column + QStringLiteral(") VALUES (?)"));
        const bool ok = insert.isValid() && insert.bind(1, cutToLength(name, table.length)) && insert.run();
        return ok ? TypeEdit::Done : failed(db);
    });
}

// Looks the name up as given, without cleaning, so the caller passes it as the list shows it.
// Deleting by rowid removes only the first record when several share the name.
TypeEdit deleteArticleType(Database& db, const QString& name)
{
    return editFirst(db, name, [&](const TypeTable&, qint64 record) {
        if (record == 0)
            return TypeEdit::Missing;
        Statement remove = db.connection().prepare(QStringLiteral("DELETE FROM ") + quoted(tables::articleTypes) +
                                                   QStringLiteral(" WHERE rowid = ?"));
        const bool ok = remove.isValid() && remove.bind(1, record) && remove.run();
        return ok ? TypeEdit::Done : failed(db);
    });
}

TypeEdit renameArticleType(Database& db, const QString& name, const QString& answer)
{
    // Only the ends are trimmed here, so unlike a created name a renamed one keeps its capitals,
    // quotes and inner blanks.
    const QString newName = answer.trimmed();
    if (newName.isEmpty())
        return TypeEdit::Empty;
    return editFirst(db, name, [&](const TypeTable& table, qint64 record) {
        if (record == 0)
            return TypeEdit::Missing;
        // Updating in place keeps the rowid, and with it the type's position in the list.
        Statement update =
            db.connection().prepare(QStringLiteral("UPDATE ") + quoted(tables::articleTypes) + QStringLiteral(" SET ") +
                                    table.column + QStringLiteral(" = ? WHERE rowid = ?"));
        const bool ok = update.isValid() && update.bind(1, cutToLength(newName, table.length)) &&
                        update.bind(2, record) && update.run();
        return ok ? TypeEdit::Done : failed(db);
    });
}

// Case is ignored either way. With exact the whole entry must match; without it a part is enough,
// so "art" finds "Smart", and an empty text matches any entry. An empty list never matches.
bool listBoxHasItem(const QString& text, const QStringList& entries, bool exact)
{
    return std::any_of(entries.begin(), entries.end(), [&](const QString& entry) {
        return exact ? entry.compare(text, Qt::CaseInsensitive) == 0 : entry.contains(text, Qt::CaseInsensitive);
    });
}

}  // namespace quorvex::store
