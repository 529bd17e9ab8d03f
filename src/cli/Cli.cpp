#include "cli/Cli.h"

#include "cli/CliTexts.h"
#include "core/download/Paths.h"
#include "core/probe/UrlRoutines.h"
#include "core/store/DownloadLibrary.h"

#include <QFile>
#include <QUrl>

#include <cstdio>
#include <map>

namespace quorvex::cli {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usageError(const QString& message)
{
    err() << "quorvexctl: " << message << Qt::endl;
    return BadUsage;
}

QString escaped(QString field)
{
    field.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    field.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    field.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    field.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return field;
}

int help(const QString& subcommand)
{
    static const std::map<QString, QString> helps{
        {QStringLiteral("handover"), texts::handoverUsage}, {QStringLiteral("list"), texts::listUsage},
        {QStringLiteral("run"), texts::runUsage},           {QStringLiteral("types"), texts::typesUsage},
        {QStringLiteral("analyse"), texts::analyseUsage},   {QStringLiteral("export"), texts::exportUsage},
        {QStringLiteral("generate"), texts::generateUsage},
    };
    const auto found = helps.find(subcommand);
    out() << (found == helps.end() ? texts::usage : found->second);
    out().flush();
    return subcommand.isEmpty() || found != helps.end()
               ? Success
               : usageError(QStringLiteral("未知命令 unknown command: ") + subcommand);
}

NewItem linkFor(const QString& url, const QString& name, const QString& type)
{
    NewItem link;
    link.url = url;
    link.linkName = name;
    if (link.linkName.isEmpty()) {
        // The run adds the type's extension to the name, so the name goes without one.
        const qsizetype scheme = url.indexOf(QLatin1String("://"));
        link.linkName = getFileTitle(url.mid(scheme < 0 ? 0 : scheme + 3).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    if (link.linkName.isEmpty())
        link.linkName = QUrl(url).host();
    link.fileType = type.isEmpty() ? urlFileType(url) : type;
    link.key = link.url + link.linkName;
    return link;
}

std::optional<std::vector<NewItem>> readLinks(const QString& file)
{
    QFile input;
    const bool opened = file == QLatin1String("-") ? input.open(stdin, QIODevice::ReadOnly)
                                                   : (input.setFileName(file), input.open(QIODevice::ReadOnly));
    if (!opened) {
        usageError(QStringLiteral("无法读取 cannot read ") + file + QStringLiteral(": ") + input.errorString());
        return std::nullopt;
    }
    QTextStream in(&input);
    in.setEncoding(QStringConverter::System);
    std::vector<NewItem> links;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString url = fields[0].trimmed();
        if (url.isEmpty())
            continue;
        links.push_back(linkFor(url, fields.value(1), fields.value(2)));
    }
    return links;
}

bool LinkSource::take(const QStringList& args, qsizetype& i, bool& ok)
{
    const bool links = args[i] == QLatin1String("--links");
    if (!links && args[i] != QLatin1String("--transition"))
        return false;
    ok = !given && (!links || i + 1 < args.size());
    given = true;
    if (links) {
        fromTransition = false;
        linksFile = args.value(++i);
    }
    return true;
}

bool loadLinks(store::Database& db, const LinkSource& source, DownloadList& list)
{
    if (source.fromTransition) {
        if (!store::AddData1ToLv(db, store::tables::transition, list)) {
            usageError(QStringLiteral("无法读取过渡表 cannot read the transition table: ") + db.lastError().text());
            return false;
        }
    } else {
        const auto links = readLinks(source.linksFile);
        if (!links)
            return false;
        list.addMany(*links);
    }
    list.setAllChecks(true);
    return true;
}

QHash<QString, int> ordinals(const DownloadList& list)
{
    QHash<QString, int> ordinal;
    for (int i = 1; i <= list.count(); ++i)
        ordinal.insert(list.item(i).key, i);
    return ordinal;
}

bool openDatabase(store::Database& db)
{
    if (db.openFromSettings())
        return true;
    usageError(QStringLiteral("无法打开数据库 cannot open the database: ") + db.lastError().text());
    return false;
}

}  // namespace quorvex::cli
