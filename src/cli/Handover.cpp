/*
 * Puts links into the transition table, or empties it, and tells a window open on the same
 * database to take them. handover() sorts its arguments into one form of the command and checks
 * the links before it opens the database, so a bad link leaves the table untouched. After the
 * write it closes the database and lets notifyWindow() turn the outcome of the notice into the
 * exit status.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/desktop/InstanceChannel.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"

namespace quorvex::cli {

namespace {
// Tells a window open on the database to take the transition table's links now. Without a window
// they wait for its next start, which only a bare notice, that asked for nothing else, counts as a
// failure.
int notifyWindow(bool windowNeeded)
{
    QString why;
    // The channel's name comes from the database file, so the notice goes to a window on that
    // database.
    const std::optional<QString> channel = desktop::channelName(store::databaseFile(settings::productFolder()), &why);
    if (!channel) {
        err() << QStringLiteral("quorvexctl: ") << texts::noChannel << why << Qt::endl;
        return SomeFailed;
    }
    desktop::WindowRequest request;
    request.takeHandover = true;
    switch (desktop::sendToWindow(*channel, request)) {
    case desktop::Delivery::Delivered:
        return Success;
    case desktop::Delivery::NoWindow:
        if (!windowNeeded)
            return Success;
        err() << QStringLiteral("quorvexctl: ") << texts::noWindow << Qt::endl;
        return SomeFailed;
    // A refused notice leaves the switch for the message below; links already written stay in the
    // table all the same.
    case desktop::Delivery::Refused:
        break;
    }
    err() << QStringLiteral("quorvexctl: ") << texts::windowDidNotAnswer << Qt::endl;
    return SomeFailed;
}
}  // namespace

int handover(const QStringList& args)
{
    std::vector<NewItem> links;
    bool clear = false;
    // value(0) gives an empty string on an empty list, so these tests also hold without arguments.
    if (args.value(0) == QLatin1String("--notify") && args.size() == 1) {
        return notifyWindow(true);
    } else if (args.value(0) == QLatin1String("--clear") && args.size() == 1) {
        clear = true;
    } else if (args.value(0) == QLatin1String("--file") && args.size() == 2) {
        const auto read = readLinks(args[1]);
        if (!read)
            return BadUsage;
        links = *read;
    } else if (!args.isEmpty() && args.size() <= 3 && !args[0].startsWith(QLatin1String("--"))) {
        const IncomingAddress address = unwrapAddress(args[0]);
        if (address.refused())
            return usageError(escaped(args[0]) + QStringLiteral(": ") + address.bothLanguages());
        links.push_back(linkFor(address.url, args.value(1), args.value(2)));
    } else {
        return usageError(
            QStringLiteral("用法 usage: quorvexctl handover URL [NAME [TYPE]] | --file FILE | --clear | --notify"));
    }
    // One bad entry turns down the whole batch.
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
        return usageError(texts::cannotWriteTransition + db.lastError().text());
    // Closed before the notice, so this process has let go of the database when the window comes
    // for the links.
    db.close();
    return clear || links.empty() ? Success : notifyWindow(false);
}

}  // namespace quorvex::cli
