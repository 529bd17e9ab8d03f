#include "cli/Cli.h"

#include "core/store/DownloadLibrary.h"

namespace quorvex::cli {

int handover(const QStringList& args)
{
    std::vector<NewItem> links;
    bool clear = false;
    if (args.value(0) == QLatin1String("--clear") && args.size() == 1) {
        clear = true;
    } else if (args.value(0) == QLatin1String("--file") && args.size() == 2) {
        const auto read = readLinks(args[1]);
        if (!read)
            return BadUsage;
        links = *read;
    } else if (!args.isEmpty() && args.size() <= 3 && !args[0].startsWith(QLatin1String("--"))) {
        links.push_back(linkFor(args[0], args.value(1), args.value(2)));
    } else {
        return usageError(QStringLiteral("用法 usage: quorvexctl handover URL [NAME [TYPE]] | --file FILE | --clear"));
    }
    for (const NewItem& link : links) {
        if (!link.url.contains(QLatin1String("://")))
            return usageError(QStringLiteral("不是网址 not a URL: ") + link.url);
    }

    store::Database db;
    if (!openDatabase(db))
        return BadUsage;
    const bool done =
        clear ? db.clearTable(store::tables::transition) : store::appendLinks(db, store::tables::transition, links);
    if (!done)
        return usageError(QStringLiteral("写入过渡表失败 cannot write the transition table: ") + db.lastError().text());
    return Success;
}

}  // namespace quorvex::cli
