// The remote control over a run of the tests' own, for clients tested as processes (quorvexctl rpc,
// aria2.js) before a real run serves it: rpc_host [--port N] [--secret S] [--folder DIR].
// Prints "listening PORT" once it listens; ends at aria2.shutdown.
#include "ScriptedRun.h"
#include "core/list/DownloadList.h"
#include "core/remote/RemoteSettings.h"
#include "core/remote/RpcMethods.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvex;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    store::Database db;
    if (!db.openFromSettings()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(db.lastError().text()));
        return 2;
    }
    remote::RemoteSetup setup;
    setup.secret = option("--secret").isEmpty() ? remote::remoteSecret(db).value_or(QString()) : option("--secret");
    setup.dir = option("--folder").isEmpty() ? settings::saveFolder() : option("--folder");
    setup.folders = {setup.dir};
    DownloadList list;
    test::ScriptedRun run;
    remote::RpcMethods methods(list, run, db, setup);
    if (!methods.restore())
        return 2;
    remote::RpcServer server(methods);
    remote::RpcServer::Listening listening;
    listening.port = quint16(option("--port").toUInt());
    if (!server.listen(listening)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    QObject::connect(&server, &remote::RpcServer::shutdownRequested, &app, &QCoreApplication::quit);
    std::printf("listening %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
