/*
 * Keeps named text values in a table of their own, made by the first write. readSecret() asks
 * sqlite_master for the table before selecting from it, so a database without the table counts as
 * holding no value. writeSecret() makes the table if needed and changes the record in one write
 * transaction.
 */
#include "core/store/Secrets.h"

#include "core/store/Database.h"

namespace quorvex::store {

namespace {
// A database the main product made has no such table until a secret is first kept.
bool hasSecretsTable(Connection& connection, bool& ok)
{
    // A false result has two meanings that ok tells apart: true means the table does not exist,
    // false means the query failed.
    Statement query = connection.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    ok = query.isValid() && query.bind(1, tables::secrets);
    const bool found = ok && query.next();
    ok = ok && !query.failed();
    return found;
}
}  // namespace

std::optional<QString> readSecret(Database& db, const QString& name)
{
    Connection& connection = db.connection();
    bool ok = false;
    if (!hasSecretsTable(connection, ok)) {
        // No table is an ordinary state, answered with an empty string, not nullopt.
        if (ok)
            return QString();
        db.fail();
        return std::nullopt;
    }
    Statement query = connection.prepare(QStringLiteral("SELECT \"值\" FROM ") + quoted(tables::secrets) +
                                         QStringLiteral(" WHERE \"名称\"=?"));
    if (!query.isValid() || !query.bind(1, name)) {
        db.fail();
        return std::nullopt;
    }
    const QString value = query.next() ? query.text(0) : QString();
    // A missing name and a failed step both leave value empty; only the second is an error.
    if (query.failed()) {
        db.fail();
        return std::nullopt;
    }
    return value;
}

bool writeSecret(Database& db, const QString& name, const QString& value)
{
    Connection& connection = db.connection();
    Transaction transaction(connection, Transaction::Kind::Write);
    // The table must exist before the statements below are prepared, because SQLite resolves table
    // names while compiling. This holds for a removal too, which then deletes nothing and still
    // succeeds.
    if (!transaction.isActive() ||
        !connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tables::secrets) +
                         QStringLiteral("(\"名称\" TEXT PRIMARY KEY, \"值\" TEXT NOT NULL)")))
        return db.fail();
    // OR REPLACE relies on the primary key on the name: a second write replaces the first record.
    Statement change = value.isEmpty()
                           ? connection.prepare(QStringLiteral("DELETE FROM ") + quoted(tables::secrets) +
                                                QStringLiteral(" WHERE \"名称\"=?"))
                           : connection.prepare(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(tables::secrets) +
                                                QStringLiteral("(\"名称\", \"值\") VALUES (?, ?)"));
    // The DELETE has a single parameter, so binding position 2 is skipped for an empty value;
    // SQLite would reject it as out of range.
    if (!change.isValid() || !change.bind(1, name) || (!value.isEmpty() && !change.bind(2, value)) || !change.run() ||
        !transaction.commit())
        return db.fail();
    return true;
}

}  // namespace quorvex::store
