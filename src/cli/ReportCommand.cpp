/*
 * Prints what earlier runs have recorded, as tab-separated lines or as JSON. report() reads the
 * options and the list of runs, then either lists those runs or picks one and prints its items and
 * its causes of failure. A missing run gives SomeFailed, while bad options and a database that
 * cannot be read give BadUsage.
 */
#include "cli/Cli.h"

#include "core/list/ItemTexts.h"
#include "core/report/ReportJson.h"
#include "core/store/RunReports.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace quorvex::cli {

namespace {
// Without run, report() takes the first entry of the list it reads. The filter bears on the items
// of that one run.
struct ReportOptions {
    std::optional<qint64> run;
    store::ReportFilter filter;
    bool json = false;
    bool runs = false;
};

// Returns nullopt once a message has been printed, so the caller only has to return BadUsage. An
// option that lacks its value fails the size test of its branch and ends at the usage text.
std::optional<ReportOptions> parse(const QStringList& args)
{
    ReportOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--failed")) {
            options.filter.failedOnly = true;
        } else if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--runs")) {
            options.runs = true;
        } else if (arg == QLatin1String("--run") && i + 1 < args.size()) {
            bool ok = false;
            // The index moves onto the value here, so the message below quotes the value and not
            // "--run".
            const qint64 number = args[++i].toLongLong(&ok);
            if (!ok || number < 1) {
                usageError(QStringLiteral("--run: 应为下载的编号 a run's number: ") + args[i]);
                return std::nullopt;
            }
            options.run = number;
        } else if (arg == QLatin1String("--cause") && i + 1 < args.size()) {
            options.filter.cause = causeFromCode(args[++i]);
            if (!options.filter.cause) {
                usageError(QStringLiteral("--cause: 未知原因 unknown cause: ") + args[i]);
                return std::nullopt;
            }
        } else {
            usageError(QStringLiteral("用法 usage: quorvexctl report [--run N] [--failed] [--cause CAUSE] [--json] | "
                                      "--runs [--json]"));
            return std::nullopt;
        }
    }
    // The list of runs is printed whole, so options that pick a run or its items would have no
    // effect on it.
    if (options.runs && (options.run || options.filter.failedOnly || options.filter.cause)) {
        usageError(QStringLiteral("--runs 只能与 --json 一起用 --runs goes with --json alone"));
        return std::nullopt;
    }
    return options;
}

QString timeText(const QDateTime& time)
{
    // An invalid time becomes an empty field, which keeps the later columns in their places.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The run's line: its number, times and the count of each state.
QString runLine(const store::ReportRun& run)
{
    // The user's stop is added as a seventh field at the end, so the first six stay where they are
    // with or without it.
    QStringList fields{QString::number(run.number),
                       timeText(run.started),
                       timeText(run.ended),
                       itemtexts::stateDownloaded + QLatin1Char(' ') + QString::number(run.downloaded),
                       itemtexts::stateFailed + QLatin1Char(' ') + QString::number(run.failed),
                       itemtexts::stateNotDownloaded + QLatin1Char(' ') + QString::number(run.notDownloaded)};
    if (run.stoppedByUser)
        fields << QStringLiteral("用户停止");
    return fields.join(QLatin1Char('\t'));
}

QString itemLine(const store::ReportItem& item)
{
    // The duration is kept in milliseconds and printed as seconds with one decimal: 12340 becomes
    // 12.3.
    const QStringList fields{QString::number(item.ordinal),
                             escaped(item.state),
                             causeCode(item.cause),
                             escaped(item.url),
                             escaped(item.finalUrl),
                             QString::number(item.bytes),
                             QString::number(double(item.milliseconds) / 1000.0, 'f', 1),
                             QString::number(item.attempts),
                             timeText(item.ended),
                             escaped(item.target),
                             escaped(item.causeText)};
    return fields.join(QLatin1Char('\t'));
}

void writeJson(const QJsonValue& value)
{
    // The document is built from an array or an object; a value of another kind would come out as
    // {}.
    const QByteArray json = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    out() << QString::fromUtf8(json) << '\n';
}

// Takes its reason from db.lastError(), so call it before db is used for anything else.
int cannotRead(store::Database& db)
{
    usageError(QStringLiteral("无法读取下载报告 cannot read the reports: ") + db.lastError().text());
    return BadUsage;
}
}  // namespace

int report(const QStringList& args)
{
    const std::optional<ReportOptions> options = parse(args);
    if (!options)
        return BadUsage;
    store::Database db;
    if (!openDatabase(db))
        return BadUsage;
    const auto runs = store::readReportRuns(db);
    if (!runs)
        return cannotRead(db);

    if (options->runs) {
        // With --json the runs are gathered here and printed as one array after the loop. When no
        // run is recorded that gives [], the plain form prints nothing, and both count as success.
        QJsonArray all;
        for (const store::ReportRun& run : *runs) {
            if (options->json)
                all.append(reportJson(run));
            else
                out() << runLine(run) << '\n';
        }
        if (options->json)
            writeJson(all);
        return Success;
    }

    // Without --run the test holds for the first entry, so the search ends there; with it, only an
    // equal number matches.
    const auto run = std::find_if(runs->begin(), runs->end(), [&](const store::ReportRun& r) {
        return !options->run || r.number == *options->run;
    });
    if (run == runs->end()) {
        err() << QStringLiteral("quorvexctl: ")
              << (options->run ? QStringLiteral("没有第 %1 次下载的报告 no report of run %1").arg(*options->run)
                               : QStringLiteral("还没有下载报告 no run has been reported yet"))
              << Qt::endl;
        return SomeFailed;
    }
    // The filter goes to the items alone. The causes are counted for the whole run, so --failed or
    // --cause does not change the lines printed at the end.
    const auto items = store::readReportItems(db, run->number, options->filter);
    const auto causes = store::readCauseCounts(db, run->number);
    if (!items || !causes)
        return cannotRead(db);

    if (options->json) {
        writeJson(reportJson(*run, *causes, &*items));
        return Success;
    }
    out() << QStringLiteral("运行 run\t") << runLine(*run) << '\n';
    for (const store::ReportItem& item : *items)
        out() << itemLine(item) << '\n';
    for (const store::CauseCount& count : *causes)
        out() << QStringLiteral("原因 cause\t") << causeCode(count.cause) << '\t' << causeLabel(count.cause) << '\t'
              << count.count << '\n';
    return Success;
}

}  // namespace quorvex::cli
