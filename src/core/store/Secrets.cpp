#include "core/store/Secrets.h"

#include "core/store/Database.h"

namespace quorvex::store {

std::optional<QString> readSecret(Database& db, const QString& name)
{
    // A database the main product made has no such table until a secret is first kept.
    const std::optional<bool> kept = db.hasTable(tables::secrets);
    if (!kept)
        return std::nullopt;
    if (!*kept)
        return QString();
    Connection& connection = db.connection();
    Statement query = connection.prepare(QStringLiteral("SELECT \"值\" FROM ") + quoted(tables::secrets) +
                                         QStringLiteral(" WHERE \"名称\"=?"));
    if (!query.isValid() || !query.bind(1, name)) {
        db.fail();
        return std::nullopt;
    }
    const QString value = query.next() ? query.text(0) : QString();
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
    if (!transaction.isActive() ||
        !connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tables::secrets) +
                         QStringLiteral("(\"名称\" TEXT PRIMARY KEY, \"值\" TEXT NOT NULL)")))
        return db.fail();
    Statement change = value.isEmpty()
                           ? connection.prepare(QStringLiteral("DELETE FROM ") + quoted(tables::secrets) +
                                                QStringLiteral(" WHERE \"名称\"=?"))
                           : connection.prepare(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(tables::secrets) +
                                                QStringLiteral("(\"名称\", \"值\") VALUES (?, ?)"));
    if (!change.isValid() || !change.bind(1, name) || (!value.isEmpty() && !change.bind(2, value)) || !change.run() ||
        !transaction.commit())
        return db.fail();
    return true;
}

}  // namespace quorvex::store
