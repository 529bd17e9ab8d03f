/*
 * Prints a numbered series of links, one tab-separated line each with URL, name and type. Options
 * and positional words may be mixed in any order, and all of them are checked before the first
 * line goes out, so a refused call prints no partial series. NumberedLinks does the counting and
 * hands each link to a lambda that prints it.
 */
#include "cli/Cli.h"

#include "core/list/NumberedLinks.h"

#include <limits>

namespace quorvex::cli {

namespace {
const QString usageLine =
    QStringLiteral("用法 usage: quorvexctl generate PREFIX FROM TO [SUFFIX] [--step N] [--pad] [--name NAME]");
}  // namespace

int generate(const QStringList& args)
{
    const qint64 lo = std::numeric_limits<qint32>::min();
    const qint64 hi = std::numeric_limits<qint32>::max();
    QStringList positional;
    qint64 step = 1;
    bool pad = false;
    QString name;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--pad")) {
            pad = true;
        } else if (arg == QLatin1String("--step") && i + 1 < args.size()) {
            // A step below 1 is refused, so the count cannot stand still.
            const auto s = wholeNumber(args[++i], 1, hi);
            if (!s)
                return usageError(QStringLiteral("步长须为 1 到 2147483647 的整数 "
                                                 "the step must be a whole number from 1 to 2147483647"));
            step = *s;
        } else if (arg == QLatin1String("--name") && i + 1 < args.size()) {
            name = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            // Also catches --step or --name as the last word, where no value follows. A negative
            // bound such as -5 has a single dash and stays positional.
            return usageError(usageLine);
        } else {
            positional << arg;
        }
    }
    if (positional.size() < 3 || positional.size() > 4)
        return usageError(usageLine);
    const auto from = wholeNumber(positional[1], lo, hi);
    const auto to = wholeNumber(positional[2], lo, hi);
    if (!from || !to)
        return usageError(QStringLiteral("FROM 和 TO 须为 32 位整数 FROM and TO must be 32-bit whole numbers"));
    const QString prefix = positional[0];
    const QString suffix = positional.value(3);
    // A tab or a line break would split a line of the links file.
    for (const QString& text : {prefix, suffix, name}) {
        if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            return usageError(QStringLiteral("不能含有制表符或换行 must not hold a tab or a line break: ") + text);
    }

    NumberedLinks links;
    links.prefix = prefix;
    // The width is the length of TO as typed, not of its value: 010 gives 3, while 10 gives 2.
    links.outer = {*from, *to, step, pad, int(positional[2].size())};
    links.suffix = suffix;
    links.namePrefix = name;
    links.fallbackType = QStringLiteral("htm");
    links.forEach(
        [](const NewItem& link) { out() << link.url << '\t' << link.linkName << '\t' << link.fileType << '\n'; });
    out().flush();
    return Success;
}

}  // namespace quorvex::cli
