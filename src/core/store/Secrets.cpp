#include "core/store/Secrets.h"

#include "core/base/Wait.h"
#include "core/store/Database.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <qt6keychain/keychain.h>

#include <memory>

namespace quorvex::store {

namespace {
const QString keyringService = QStringLiteral("Quorvex");
// A keyring may ask the user to unlock it: that is waited for, a keyring that never answers is not.
constexpr std::chrono::seconds keyringWait{60};

// Runs the job to its end; false when the keyring failed or did not answer.
bool ran(QKeychain::Job& job, bool notFoundIsFine = false)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);  // never a file in the clear
    Wait wait(nullptr);
    wait.until(&job, &QKeychain::Job::finished).timeout(keyringWait);
    job.start();
    if (wait.exec() != WaitEnd::Finished)
        return false;
    return job.error() == QKeychain::NoError || (notFoundIsFine && job.error() == QKeychain::EntryNotFound);
}

// The keyring's value: "" when it holds none, nullopt when it cannot be asked.
std::optional<QString> keyringRead(const QString& name)
{
    QKeychain::ReadPasswordJob job(keyringService);
    job.setKey(name);
    if (!ran(job, true))
        return std::nullopt;
    return job.error() == QKeychain::EntryNotFound ? QString() : job.textData();
}

bool keyringWrite(const QString& name, const QString& value)
{
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(keyringService);
        job.setKey(name);
        return ran(job, true);
    }
    QKeychain::WritePasswordJob job(keyringService);
    job.setKey(name);
    job.setTextData(value);
    return ran(job);
}

}  // namespace

std::optional<QString> readDatabaseSecret(Database& db, const QString& name)
{
    // A database the main product made has no such table until a secret is first kept.
    const std::optional<bool> present = db.hasTable(tables::secrets);
    if (!present)
        return std::nullopt;
    if (!*present)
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

bool writeDatabaseSecret(Database& db, const QString& name, const QString& value)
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

bool keyringRuns()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

std::optional<QString> readSecret(Database& db, const QString& name)
{
    const std::optional<QString> stored = readDatabaseSecret(db, name);
    if (!keyringRuns())
        return stored;
    if (stored && !stored->isEmpty()) {
        if (keyringWrite(name, *stored))
            writeDatabaseSecret(db, name, QString());  // left in place should this fail: nothing is lost
        return stored;
    }
    const std::optional<QString> kept = keyringRead(name);
    return kept ? kept : stored;
}

bool writeSecret(Database& db, const QString& name, const QString& value)
{
    if (keyringRuns() && keyringWrite(name, value))
        return writeDatabaseSecret(db, name, QString());
    return writeDatabaseSecret(db, name, value);
}

}  // namespace quorvex::store
