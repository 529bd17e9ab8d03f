/*
 * Registers the native messaging host with the browsers, or removes it again, by writing or
 * deleting one JSON manifest per browser folder. browser() reads the arguments, targets() picks
 * the folders, and install() or uninstall() goes through them. Both ask isOurs() before touching
 * an existing file. A folder that fails is reported and the rest are still handled, with
 * SomeFailed as the final status.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvex::cli {

namespace {
// The host's name as the extension asks for it, and the extension's fixed ids: Chromium's comes
// from the key in its manifest, Firefox's is the one it declares.
const QString hostName = QStringLiteral("com.quorvex.download");
const QString chromiumOrigin = QStringLiteral("chrome-extension://jknbfihnflfgdigclpdpddjonicannje/");
const QString firefoxId = QStringLiteral("download@quorvex");

struct Target {
    QString folder;
    bool firefox = false;
};

// A given user data directory replaces the default folders and is treated as Chromium's kind. It
// is made absolute against the current directory. The folders need not exist, as install() creates
// them.
std::vector<Target> targets(const QString& userDataDir)
{
    if (!userDataDir.isEmpty())
        return {{QDir(userDataDir).absolutePath() + QStringLiteral("/NativeMessagingHosts"), false}};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {{config + QStringLiteral("/chromium/NativeMessagingHosts"), false},
            {config + QStringLiteral("/google-chrome/NativeMessagingHosts"), false},
            {QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts"), true}};
}

QByteArray manifest(const QString& host, bool firefox)
{
    QJsonObject object{{QStringLiteral("name"), hostName},
                       {QStringLiteral("description"), QStringLiteral("Quorvex－Vantro外部下载")},
                       {QStringLiteral("path"), host},
                       {QStringLiteral("type"), QStringLiteral("stdio")}};
    // The browsers differ in this one key: Firefox lists bare extension ids, Chromium whole
    // origins with scheme and closing slash.
    if (firefox)
        object.insert(QStringLiteral("allowed_extensions"), QJsonArray{firefoxId});
    else
        object.insert(QStringLiteral("allowed_origins"), QJsonArray{chromiumOrigin});
    return QJsonDocument(object).toJson();
}

// A manifest of ours: a plain file that names this host.
bool isOurs(const QString& file)
{
    const QFileInfo info(file);
    QFile input(file);
    // A symbolic link is never ours, since reading it would judge the file it points to. The limit
    // of 65536 bytes comes before the read, so a large file is not loaded whole.
    if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024 || !input.open(QIODevice::ReadOnly))
        return false;
    // Text that is not a JSON object yields an empty name, which does not match, so a damaged
    // manifest counts as another program's.
    return QJsonDocument::fromJson(input.readAll()).object().value(QLatin1String("name")).toString() == hostName;
}

bool install(const std::vector<Target>& where)
{
    const QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvex-native-host");
    // The host is expected beside the running program, and its absolute path goes into each
    // manifest. Without it nothing is written, so no browser is pointed at a program that cannot
    // run.
    if (!QFileInfo(host).isExecutable()) {
        usageError(texts::hostNotFound + printable(host));
        return false;
    }
    bool all = true;
    for (const Target& target : where) {
        const QString file = target.folder + QLatin1Char('/') + hostName + QStringLiteral(".json");
        QSaveFile output(file);
        // Another program's file of that name is left alone.
        const bool free = !QFileInfo(file).exists() || isOurs(file);
        // The order matters: ownership first, so nothing is created for a file that must stay;
        // then the folder, as QSaveFile puts its temporary file there. Only commit() replaces the
        // manifest, so a failed write leaves the previous one whole.
        const bool written = free && QDir().mkpath(target.folder) && output.open(QIODevice::WriteOnly) &&
                             output.write(manifest(host, target.firefox)) >= 0 && output.commit();
        if (written) {
            out() << QStringLiteral("已写入 written: ") << printable(file) << Qt::endl;
            continue;
        }
        all = false;
        err() << QStringLiteral("quorvexctl: 无法写入 cannot write ") << printable(file) << QStringLiteral(": ")
              << (free ? output.errorString() : QStringLiteral("不是本程序的清单 not a manifest of this program"))
              << Qt::endl;
    }
    return all;
}

bool uninstall(const std::vector<Target>& where)
{
    bool all = true;
    for (const Target& target : where) {
        const QString file = target.folder + QLatin1Char('/') + hostName + QStringLiteral(".json");
        // exists() follows links and is false for a dangling one, hence the second test, which
        // gets such a link reported as left. A file that is simply absent is no failure, so a
        // repeated uninstall succeeds.
        if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
            continue;
        if (isOurs(file) && QFile::remove(file)) {
            out() << QStringLiteral("已删除 removed: ") << printable(file) << Qt::endl;
            continue;
        }
        all = false;
        err() << QStringLiteral("quorvexctl: 没有删除 left ") << printable(file)
              << QStringLiteral(": 不是本程序的清单或无法删除 not a manifest of this program, or cannot be removed")
              << Qt::endl;
    }
    return all;
}
}  // namespace

int browser(const QStringList& args)
{
    bool remove = false;
    QString userDataDir;
    bool ok = args.value(0) == QLatin1String("install");
    for (qsizetype i = 1; ok && i < args.size(); ++i) {
        if (args[i] == QLatin1String("--uninstall"))
            remove = true;
        else if (args[i] == QLatin1String("--user-data-dir") && i + 1 < args.size() && userDataDir.isEmpty())
            userDataDir = args[++i];
        else
            ok = false;
    }
    // An empty directory value must be refused here: targets() would take it for an option not
    // given and work on all the default folders.
    if (!ok || (args.contains(QLatin1String("--user-data-dir")) && userDataDir.isEmpty()))
        return usageError(texts::browserUsage.section(QLatin1Char('\n'), 0, 0));
    const std::vector<Target> where = targets(userDataDir);
    return (remove ? uninstall(where) : install(where)) ? Success : SomeFailed;
}

}  // namespace quorvex::cli
