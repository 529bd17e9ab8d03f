#pragma once

#include "core/remote/RpcServer.h"

#include <QString>

#include <optional>

namespace quorvex::store {
class Database;
}

namespace quorvex::remote {

// The remote control's secret, kept as the program keeps its secrets, in the database.
inline const QString secretName = QStringLiteral("远程控制密钥");
// The kept secret, made at random at its first use; nullopt (db.lastError()) when it cannot be read
// or kept.
std::optional<QString> remoteSecret(store::Database& db);
// A new random secret in place of the old one.
std::optional<QString> newRemoteSecret(store::Database& db);

// Where the remote control listens, from the settings.
RpcServer::Listening listeningFromSettings();

}  // namespace quorvex::remote
