/*
 * Turns a list of links into export text of one of three kinds and writes it to a file or to
 * standard output. The first argument picks the kind; LinkSource::take gets the first look at each
 * later one, and --out is tried after it. The list is then loaded, its checked items are formatted
 * with default options and today's date, and the text goes out in one piece. Bad arguments or a
 * failed load end the command before any output is written.
 */
#include "cli/Cli.h"

#include "core/base/TextFile.h"
#include "core/export/ListExport.h"
#include "core/settings/Settings.h"

#include <QDate>

#include <map>

namespace quorvex::cli {

int exportList(const QStringList& args)
{
    enum class Kind { Text, Web, Ubb };
    static const std::map<QString, Kind> kinds{
        {QStringLiteral("text"), Kind::Text}, {QStringLiteral("web"), Kind::Web}, {QStringLiteral("ubb"), Kind::Ubb}};
    const auto kind = kinds.find(args.value(0));
    if (kind == kinds.end())
        return usageError(QStringLiteral("用法 usage: quorvexctl export text|web|ubb [--transition | --links FILE] "
                                         "[--out FILE]"));
    LinkSource source;
    QString outFile = QStringLiteral("-");
    for (qsizetype i = 1; i < args.size(); ++i) {
        // Bound before i can move on to a value, so the message below names the option itself.
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (source.take(args, i, ok)) {  // --transition, --links FILE
        } else if (a == QLatin1String("--out") && hasValue) {
            outFile = args[++i];
        } else {
            ok = false;
        }
        if (!ok)
            return usageError(QStringLiteral("选项用法不对 bad use of ") + a +
                              QStringLiteral(" (quorvexctl export --help)"));
    }

    store::Database db;
    DownloadList list;
    // The database is opened for --transition alone; with --links FILE the && stops early and
    // loadLinks gets db unopened.
    if ((source.fromTransition && !openDatabase(db)) || !loadLinks(db, source, list))
        return BadUsage;

    // The dialog's defaults, every item checked.
    const listexport::Options options;
    const std::vector<listexport::Item> items = listexport::checkedItems(list);
    const QString date = listexport::shortDate(QDate::currentDate());
    QString text;
    switch (kind->second) {
    case Kind::Text:
        text = listexport::fileText(listexport::Format::Text, options, items, date);
        break;
    case Kind::Web:
        text = listexport::fileText(listexport::Format::Web, options, items, date);
        break;
    case Kind::Ubb:
        text =
            listexport::ubbText(options, items, date, {settings::read(keys::homePage), settings::read(keys::logoImage)},
                                QStringLiteral("\r\n")) +
            QStringLiteral("\r\n");
        break;
    }

    // A dash, the default, means standard output; giving --out - does the same.
    if (outFile != QLatin1String("-")) {
        if (const std::optional<Failure> failed = writeTextFile(outFile, text)) {
            err() << QStringLiteral("quorvexctl: 无法写入 cannot write ") << outFile << ": " << failed->description
                  << Qt::endl;
            return SomeFailed;
        }
        return Success;
    }
    out() << text;
    return Success;
}

}  // namespace quorvex::cli
