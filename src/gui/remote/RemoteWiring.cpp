/*
 * Brings the JSON-RPC server in line with the stored settings. Each apply reads them afresh and
 * either switches off, keeps the running pair of methods and server, or builds a new pair. The
 * server calls into the methods, so it is made after them and dropped before them throughout.
 */
#include "gui/remote/RemoteWiring.h"

#include "core/download/DownloadRun.h"
#include "core/download/RunOptions.h"
#include "core/remote/RemoteSettings.h"
#include "core/remote/RpcMethods.h"
#include "core/settings/Settings.h"
#include "gui/app/WindowRunHost.h"
#include "gui/app/WindowState.h"

namespace quorvex {

namespace {
const QString cannotListen = QStringLiteral("远程控制无法启动：");
}

RemoteWiring::RemoteWiring(WindowState& state, DownloadRun& run, std::function<void()> startRun, QObject* parent)
    : QObject(parent), state_(state), run_(run), startRun_(std::move(startRun))
{
}

RemoteWiring::~RemoteWiring()
{
    server_.reset();  // before the methods it calls
}

quint16 RemoteWiring::port() const
{
    return server_ ? server_->port() : 0;
}

void RemoteWiring::forgetGoneItems()
{
    if (methods_)
        methods_->forgetGoneItems();
}

bool RemoteWiring::apply(QString* why)
{
    // The one way out for both switching off and failing. An empty reason counts as success:
    // off({}) returns true, while a reason that starts with cannotListen returns false. Callers
    // build the text before the reset, so errorString is still there to read.
    const auto off = [&](const QString& reason) {
        server_.reset();
        methods_.reset();
        applied_.clear();
        if (why)
            *why = reason;
        return reason.isEmpty();
    };
    if (!settings::flag(keys::remoteControl))
        return off({});
    const std::optional<QString> secret = remote::remoteSecret(state_.db);
    if (!secret)
        return off(cannotListen + state_.db.lastError().text());
    const RunLimits limits = storedRunLimits();
    remote::RemoteSetup setup;
    setup.secret = *secret;
    setup.dir = state_.saveFolder;
    setup.folders = {state_.saveFolder};
    setup.onlyList = settings::flag(keys::remoteOnlyList);
    setup.itemsAtOnce = limits.items;
    setup.speedLimit = limits.speed.bytesPerSecond;
    setup.limitHours = limits.speed;
    setup.connectionsPerSite = limits.perSite;
    setup.segmentsPerFile = limits.segments;
    setup.mayShutdown = false;
    const remote::RpcServer::Listening listening = remote::listeningFromSettings();
    // Made again only when what it was made with changed: a client's gids stay as they were.
    const QString now = QStringList{setup.secret, setup.dir, setup.onlyList ? "1" : "0",
                                    QString::number(listening.port), listening.allAddresses ? "1" : "0",
                                    listening.allowedOrigins.join(QLatin1Char(' '))}
                            .join(QLatin1Char('\n'));
    // One changed part is enough to differ: turning onlyList from "0" to "1" rebuilds both
    // objects, while an unchanged string leaves connected clients alone.
    if (server_ && now == applied_)
        return true;
    // The old server goes now, since the next line destroys the methods it calls.
    server_.reset();
    methods_ = std::make_unique<remote::RpcMethods>(state_.list, run_, state_.db, setup);
    methods_->setRunStarter(startRun_);
    // Pushed items are restored before listening starts, so the first client already finds them.
    if (!methods_->restore())
        return off(cannotListen + state_.db.lastError().text());
    server_ = std::make_unique<remote::RpcServer>(*methods_);
    if (!server_->listen(listening))
        return off(cannotListen + server_->errorString());
    // Recorded only once listening works; off clears it, so a failed attempt is tried in full at
    // the next apply.
    applied_ = now;
    return true;
}

}  // namespace quorvex
