/*
 * Stores a page once per address: under one write transaction it looks for the address and inserts
 * a record when none is found. The field names and lengths come from Database::fields(), read
 * before the transaction starts. Each early return leaves the Transaction uncommitted, so its
 * destructor rolls back.
 */
#include "core/store/InfoLibrary.h"

namespace quorvex::store {

namespace {
// Positions in the table's column order; infoFields is the smallest number of fields the table
// must have.
constexpr int nameField = 1;
constexpr int addressField = 2;
constexpr int contentField = 3;
constexpr int articleTypeField = 4;
constexpr int infoFields = 5;
}  // namespace

bool 写入Vantro资料数据库(Database& db, const QString& sWebName, const QString& sWebAdress, const QString& sWebContent,
                          const QString& articleType)
{
    // Turned away before the database is touched, so lastError() keeps its earlier value.
    if (sWebAdress.trimmed().isEmpty() || sWebName.trimmed().isEmpty())
        return false;
    const auto fields = db.fields(tables::infoLibrary, infoFields);
    if (!fields)
        return false;
    const std::vector<Field>& f = *fields;
    // The look-up and the insert must use the same cut address. With a limit of 2048, a
    // 3000-character address is stored as its first 2048, and searching for the full text would
    // miss it.
    const QString address = cutToLength(sWebAdress, f[addressField].length);

    // The look-up and the append stay together, so the main product cannot slip the same page in between.
    Transaction transaction(db.connection(), Transaction::Kind::Write);
    if (!transaction.isActive())
        return db.fail();
    Statement find = db.connection().prepare(QStringLiteral("SELECT 1 FROM ") + quoted(tables::infoLibrary) +
                                             QStringLiteral(" WHERE ") + quoted(f[addressField].name) +
                                             QStringLiteral(" = ? LIMIT 1"));
    if (!find.isValid() || !find.bind(1, address))
        return db.fail();
    if (find.next())
        return true;
    // next() is false both for no match and for an error; without this check an error would lead
    // on to the insert.
    if (find.failed())
        return db.fail();

    Statement insert = db.connection().prepare(
        QStringLiteral("INSERT INTO ") + quoted(tables::infoLibrary) + QLatin1Char('(') + quoted(f[nameField].name) +
        QLatin1Char(',') + quoted(f[addressField].name) + QLatin1Char(',') + quoted(f[contentField].name) +
        QLatin1Char(',') + quoted(f[articleTypeField].name) + QStringLiteral(") VALUES (?,?,?,?)"));
    const bool stored = insert.isValid() && insert.bind(1, cutToLength(sWebName, f[nameField].length)) &&
                        insert.bind(2, address) && insert.bind(3, sWebContent) && insert.bind(4, articleType) &&
                        insert.run();
    // db.fail() is evaluated before the transaction's destructor rolls back, so it still sees the
    // error of the failed step.
    return (stored && transaction.commit()) || db.fail();
}

}  // namespace quorvex::store
