/*
 * Analyses links from the command line and prints one tab-separated line for each item that ends.
 * parse() turns the arguments into options, loadLinks() fills the list, and LinkAnalysis works
 * through it, reporting back through the callbacks set here. Those callbacks hold references to
 * the locals of analyse(), and everything is configured before analyseAll() starts. The exit
 * status comes from how many items ended with a known size.
 */
#include "cli/Cli.h"

#include "core/base/Activity.h"
#include "core/list/ItemTexts.h"
#include "core/probe/LinkAnalysis.h"
#include "core/settings/Settings.h"
#include "core/store/ItemHeaders.h"

namespace quorvex::cli {

namespace {
// An empty optional means the option was not given; analyse() then skips the matching setter and
// the analysis keeps its own value.
struct AnalyseOptions {
    LinkSource source;
    std::optional<int> timeout;  // seconds
    std::optional<int> itemsAtOnce;
    std::optional<QString> caFile;
    QString cookieFile;
    bool log = false;
};

std::optional<AnalyseOptions> parse(const QStringList& args)
{
    AnalyseOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (o.source.take(args, i, ok)) {  // --transition, --links FILE
        } else if (a == QLatin1String("--timeout")) {
            // A missing value becomes 0 and fails the range test below, while "5x" fails in
            // toInt(); both end in the same usage error.
            const int seconds = hasValue ? args[++i].toInt(&ok) : 0;
            ok = ok && seconds > 0;
            o.timeout = seconds;
        } else if (a == QLatin1String("-j")) {
            const int items = hasValue ? args[++i].toInt(&ok) : 0;
            ok = ok && counts::itemsAtOnce.holds(items);
            o.itemsAtOnce = items;
        } else if (a == QLatin1String("--log")) {
            o.log = true;
        } else if (a == QLatin1String("--load-cookies")) {
            ok = hasValue;
            // i moves only when a value exists. The check prints its own reason, so parse()
            // returns at once instead of adding a second message.
            if (ok && !usableCookieFile(args[++i]))
                return std::nullopt;
            o.cookieFile = args.value(i);
        } else if (a == QLatin1String("--ca-certificate")) {
            ok = hasValue;
            if (ok && !usableCaCertificates(args[++i]))
                return std::nullopt;
            o.caFile = args.value(i);
        } else {
            usageError(QStringLiteral("未知选项 unknown option: ") + a +
                       QStringLiteral(" (quorvexctl analyse --help)"));
            return std::nullopt;
        }
        if (!ok) {
            // a was bound before i moved on to the value, so the message names the option and not
            // its argument.
            usageError(QStringLiteral("选项用法不对 bad use of ") + a + QStringLiteral(" (quorvexctl analyse --help)"));
            return std::nullopt;
        }
    }
    return o;
}

// A terminal has no labels and no bar: the lines are printed per item instead.
class SilentHost : public AnalysisHost {
    void setProgressCaption(const QString&) override {}
    void setStateCaption(const QString&) override {}
    void setStatusLine(const QString&) override {}
    void setSizeLine(const QString&) override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}
};
}  // namespace

int analyse(const QStringList& args)
{
    const std::optional<AnalyseOptions> options = parse(args);
    if (!options)
        return BadUsage;
    store::Database db;
    // The database is opened only when the links come from it; a file of links works without one.
    if (options->source.fromTransition && !openDatabase(db))
        return BadUsage;
    DownloadList list;
    if (!loadLinks(db, options->source, list))
        return BadUsage;
    const QHash<QString, int> ordinal = ordinals(list);

    SilentHost host;
    Activity activity;
    LinkAnalysis analysis(host, list, activity);
    analysis.ownHeaders = [&db](const QString& key, const QString& url) {
        return store::requestHeaderLines(db, key, url);
    };
    if (options->timeout)
        analysis.setTimeout(std::chrono::seconds(*options->timeout));
    if (options->itemsAtOnce)
        analysis.setItemsAtOnce(*options->itemsAtOnce);
    if (options->caFile)
        analysis.setCaCertificateFile(*options->caFile);
    analysis.setCookieFile(options->cookieFile);
    int existing = 0;
    // The printed number is the item's place when the list was loaded, found by its key, not the
    // index handed in.
    analysis.onItemEnd = [&](int index, const QString& failure) {
        const DownloadItem& item = list.item(index);
        const int ordinalIndex = ordinal.value(item.key);
        // Escaping keeps a tab or line break inside a field from adding columns or lines, and
        // Qt::endl flushes, so a reading program sees each item as it ends.
        out() << ordinalIndex << '\t' << escaped(item.size()) << '\t' << escaped(item.url()) << '\t'
              << escaped(item.fileType()) << Qt::endl;
        if (!failure.isEmpty())
            err() << ordinalIndex << QStringLiteral("\t出错信息：") << escaped(failure) << Qt::endl;
        if (item.size() != itemtexts::sizeMissing && item.size() != itemtexts::sizeUnknown)
            ++existing;
    };
    analysis.analyseAll();
    if (options->log)
        out() << printable(analysis.analysisLog()) << Qt::endl;
    // With three items, three known sizes give Success and two give SomeFailed. Links refused
    // while loading are not in the list, so they do not count against the result.
    return existing == ordinal.size() ? Success : SomeFailed;
}

}  // namespace quorvex::cli
