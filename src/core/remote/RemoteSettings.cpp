/*
 * Makes, keeps and reads the remote control's secret and gathers its listening settings. An empty
 * stored secret counts as not yet made, so remoteSecret draws and stores one; a failed read
 * returns nullopt and replaces nothing.
 */
#include "core/remote/RemoteSettings.h"

#include "core/settings/Settings.h"
#include "core/store/Secrets.h"

#include <QRandomGenerator>

namespace quorvex::remote {

std::optional<QString> newRemoteSecret(store::Database& db)
{
    // 128 bits from the system's source of randomness, as hex: safe to type and to put in a URL.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString secret = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    if (!store::writeSecret(db, secretName, secret))
        return std::nullopt;
    return secret;
}

std::optional<QString> remoteSecret(store::Database& db)
{
    const std::optional<QString> kept = store::readSecret(db, secretName);
    if (!kept)
        return std::nullopt;
    return kept->isEmpty() ? newRemoteSecret(db) : kept;
}

RpcServer::Listening listeningFromSettings()
{
    RpcServer::Listening listening;
    listening.port = quint16(settings::number(keys::remotePort));
    listening.allAddresses = settings::flag(keys::remoteAllAddresses);
    // The origins are kept as one text parted by blanks; doubled blanks yield no empty origin.
    listening.allowedOrigins = settings::read(keys::remoteOrigins).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return listening;
}

}  // namespace quorvex::remote
