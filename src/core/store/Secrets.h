#pragma once

#include <QString>

#include <optional>

namespace quorvex::store {

class Database;

// This program's own secrets, in a table of the keyed database that the main product does not use:
// never in the settings file.
namespace tables {
inline const QString secrets = QStringLiteral("Quorvex_机密");
}

// The value kept under the name; "" when none is kept, nullopt when the table cannot be read.
std::optional<QString> readSecret(Database& db, const QString& name);
// Keeps the value under the name; an empty value removes it. False (db.lastError()) on failure.
bool writeSecret(Database& db, const QString& name, const QString& value);

}  // namespace quorvex::store
