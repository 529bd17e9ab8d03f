#pragma once

#include <QString>

#include <optional>

namespace quorvex::store {

class Database;

// This program's own secrets (proxy and site passwords): in the desktop's keyring where a Secret
// Service runs on the session bus, else in a table of the keyed database that the main product
// does not use; never in the settings file.
namespace tables {
inline const QString secrets = QStringLiteral("Quorvex_机密");
}

// True when a Secret Service (org.freedesktop.secrets) is on the session bus now; one that would
// only be started on demand does not count.
bool keyringRuns();

// The value kept under the name; "" when none is kept, nullopt when it cannot be read. With a
// keyring running, a copy the database still holds is the latest (it was kept while none ran):
// it moves into the keyring, and leaves the database only once the keyring has it.
std::optional<QString> readSecret(Database& db, const QString& name);
// Keeps the value under the name, in the keyring where one runs (the database's copy then goes),
// else, or when the keyring refuses it, in the database; an empty value removes it from both. False
// (db.lastError()) when it could be kept nowhere.
bool writeSecret(Database& db, const QString& name, const QString& value);

// The database's own copy alone, whatever runs.
std::optional<QString> readDatabaseSecret(Database& db, const QString& name);
bool writeDatabaseSecret(Database& db, const QString& name, const QString& value);

}  // namespace quorvex::store
