/*
 * Runs the downloader as a process without a window, steered over a remote control server until it
 * is told to end. serve() takes its own options out of the arguments, hands the others to the
 * parser of run options, and builds the list, engine, remote methods and server on one database.
 * Saved items are restored before the server listens, and the event loop then runs until an end
 * has been asked for and the run has gone quiet. A signal and a remote shutdown lead to the same
 * ending; the signal gets there through a pipe.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/DownloadEngine.h"
#include "core/download/RunHost.h"
#include "core/remote/RemoteSettings.h"
#include "core/remote/RpcMethods.h"
#include "core/remote/RpcServer.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace quorvex::cli {

namespace {
// A secret is one line; a file of more is not a secret file.
constexpr qint64 longestSecretFile = 4096;

// Nobody is there to ask: a clash renames, as the run's default does.
class ServeHost : public RunHost {
public:
    bool askYesNo(const QString&) override { return true; }
    SameFileChoice askSameFile(const SameFileChoice&) override { return {SameFileOption::AlwaysRename, false}; }
    bool chooseArticleType() override { return true; }
};

// Read end first, write end second. It has file scope because a signal handler is given nothing
// but the signal number; both stay -1 until serve() makes the pipe.
int endPipe[2] = {-1, -1};

// A signal can arrive in the middle of any code, so the handler keeps to write() and signal() and
// leaves the Qt work to the notifier in serve(). The reset holds for the one signal that came:
// SIGINT followed by SIGTERM enters here twice, and the second byte changes nothing.
void onEndSignal(int signal)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(endPipe[1], &byte, 1);
    std::signal(signal, SIG_DFL);  // a second one ends the program at once
}

// Gives the first line without the blanks around it: a file of " abc \nxyz" gives "abc". A blank
// first line counts as empty even if text follows. Failures are reported here, so the caller has
// only to return BadUsage.
std::optional<QString> secretFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > longestSecretFile) {
        usageError(QStringLiteral("无法读取密钥文件 cannot read the secret file: ") + path);
        return std::nullopt;
    }
    const QString secret = QString::fromUtf8(file.read(longestSecretFile)).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (secret.isEmpty()) {
        usageError(QStringLiteral("密钥文件是空的 the secret file is empty: ") + path);
        return std::nullopt;
    }
    return secret;
}
}  // namespace

int serve(const QStringList& args)
{
    std::optional<int> port;
    std::optional<QString> secret;
    QStringList runArgs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a != QLatin1String("--rpc-port") && a != QLatin1String("--rpc-secret") &&
            a != QLatin1String("--rpc-secret-file")) {
            runArgs << a;
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(a + QStringLiteral(" 需要一个值 needs a value"));
        // Takes the next argument whatever it looks like, and the advanced index keeps it out of
        // runArgs.
        const QString value = args[++i];
        if (a == QLatin1String("--rpc-port")) {
            bool ok = false;
            port = value.toInt(&ok);
            // 0 is let through apart from the range in counts::port.
            if (!ok || (*port != 0 && !counts::port.holds(*port)))
                return usageError(QStringLiteral("--rpc-port 应为 0 到 65535 must be 0 to 65535"));
        } else if (a == QLatin1String("--rpc-secret")) {
            if (value.isEmpty())
                return usageError(QStringLiteral("密钥不能为空 the secret cannot be empty"));
            secret = value;
        } else if (!(secret = secretFromFile(value))) {
            return BadUsage;
        }
    }
    // A -j on the command line wins; the stored setting fills in only when there is none. It has
    // to be added before the parsing below.
    if (!runArgs.contains(QLatin1String("-j")))
        runArgs << QStringLiteral("-j") << QString::number(settings::number(keys::itemsAtOnce));
    const std::optional<RunOptions> options = runOptionsOf(runArgs);
    if (!options)
        return BadUsage;
    if (!QDir().mkpath(options->folder))
        return usageError(QStringLiteral("无法创建保存文件夹 cannot make the save folder: ") + options->folder);

    store::Database db;
    if (!openDatabase(db))
        return BadUsage;
    remote::RemoteSetup setup;
    // The stored secret is asked for only when no option gave one.
    if (!secret)
        secret = remote::remoteSecret(db);
    if (!secret)
        return usageError(QStringLiteral("无法读取密钥 cannot read the secret: ") + db.lastError().text());
    setup.secret = *secret;
    setup.dir = options->folder;
    setup.folders = {options->folder};
    setup.onlyList = false;
    setup.itemsAtOnce = options->limits.items;
    setup.speedLimit = options->limits.speed.bytesPerSecond;
    setup.limitHours = options->limits.speed;
    setup.connectionsPerSite = options->limits.perSite;
    setup.segmentsPerFile = options->limits.segments;

    // The order of these objects matters: later ones hold references to earlier ones, and
    // destruction runs backwards, so the server goes first and the database last.
    DownloadList list;
    Activity activity;
    ServeHost host;
    DownloadEngine engine(list, activity, host, db);
    DownloadRun& run = engine.run;
    run.setOptions(*options);
    remote::RpcMethods methods(list, run, db, setup);
    // Every item here came over the remote control: its row is at hand.
    run.setItemOptions([&methods](const QString& key) { return methods.itemOptions(key); });
    // Must come before listen(), or a client could reach a list that is not yet filled.
    if (!methods.restore())
        return usageError(texts::cannotOpenDatabase + db.lastError().text());
    remote::RpcServer server(methods);
    remote::RpcServer::Listening listening = remote::listeningFromSettings();
    // Replaces the port alone; the rest of the listening settings stay as stored.
    if (port)
        listening.port = quint16(*port);
    if (!server.listen(listening))
        return usageError(server.errorString());

    Wait wait(nullptr);
    bool ending = false;
    // Both the remote shutdown and the signal notifier call this; the exchange lets only the first
    // call through.
    const auto end = [&] {
        if (std::exchange(ending, true))
            return;
        // Nothing more comes in; the items on their way stop as the stop button stops them, keeping
        // their bytes, and stay in the database for the next start.
        server.close();
        run.stop();
    };
    // Without the test of ending, a server with nothing to download would quit at once. The other
    // two tests keep the loop going after stop() until the running items have wound down.
    wait.stopWhen([&] { return ending && !run.status().active && run.status().running == 0; });
    QObject::connect(&server, &remote::RpcServer::shutdownRequested, &server, end);
    // The handlers go in only after the pipe and its notifier exist, so they have a valid end to
    // write to. If no pipe can be made, the signals keep the action they had.
    if (::pipe(endPipe) == 0) {
        auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, &server);
        QObject::connect(notifier, &QSocketNotifier::activated, &server, [&] {
            char byte;
            // Takes the byte out, since the notifier would keep firing while the pipe has
            // something to read.
            [[maybe_unused]] const auto read = ::read(endPipe[0], &byte, 1);
            end();
        });
        std::signal(SIGINT, onEndSignal);
        std::signal(SIGTERM, onEndSignal);
    }
    out() << texts::serveListening.arg(server.port()) << Qt::endl;
    // Restored items that are still checked go on without waiting for a client.
    if (list.counts().checked > 0)
        run.start(*options);
    wait.exec();
    run.temporaryFile().remove();
    err() << texts::serveEnded << Qt::endl;
    return Success;
}

}  // namespace quorvex::cli
