#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/base/Activity.h"
#include "core/base/LocalTimeAlarm.h"
#include "core/base/Wait.h"
#include "core/download/DownloadEngine.h"
#include "core/download/Retries.h"
#include "core/download/RunHost.h"
#include "core/list/ItemTexts.h"
#include "core/probe/LinkAnalysis.h"
#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace quorvex::cli {

namespace {
struct RunOptions {
    LinkSource source;
    bool pageMethod = false;  // 网页法
    QString folder;
    NameSource names = NameSource::LinkName;
    bool tree = false;
    ClashPolicy clash = ClashPolicy::Rename;
    SameFileOption sameSize = SameFileOption::AlwaysRename;
    QString articleType;  // empty: the info library is not used
    bool folderToo = true;
    bool removeDownloaded = false;
    bool retryFailed = false;   // 重复下载2次“无法下载”项
    bool analyseFirst = false;  // 下载前分析网址
    bool continueKept = true;
    RunLimits limits;
    std::optional<QTime> at;  // 定时开始
    QString caFile;           // 证书
    bool rateGiven = false;   // --limit-rate, 0 (no limit) included
};

// Reads the options; nullopt after a message when they make no sense.
std::optional<RunOptions> parse(const QStringList& args)
{
    RunOptions o;
    o.folder = settings::saveFolder();
    o.caFile = settings::read(keys::caCertificates);
    const std::map<QString, NameSource> names{{"url", NameSource::FileName}, {"link", NameSource::LinkName}};
    const std::map<QString, ClashPolicy> clashes{
        {"overwrite", ClashPolicy::Overwrite}, {"skip", ClashPolicy::Skip}, {"rename", ClashPolicy::Rename}};
    const std::map<QString, SameFileOption> sameSizes{{"rename", SameFileOption::AlwaysRename},
                                                      {"skip", SameFileOption::AlwaysSkip}};
    const std::map<QString, bool> methods{{"download", false}, {"page", true}};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        auto value = [&]() -> QString { return hasValue ? args[++i] : QString(); };
        auto choose = [&](const auto& table, auto& into) {
            const auto found = table.find(value());
            if (found == table.end())
                return false;
            into = found->second;
            return true;
        };
        bool ok = true;
        if (o.source.take(args, i, ok)) {  // --transition, --links FILE
        } else if (a == QLatin1String("--method")) {
            ok = choose(methods, o.pageMethod);
        } else if (a == QLatin1String("--folder")) {
            ok = hasValue;
            o.folder = value();
        } else if (a == QLatin1String("--name")) {
            ok = choose(names, o.names);
        } else if (a == QLatin1String("--tree")) {
            o.tree = true;
        } else if (a == QLatin1String("--clash")) {
            ok = choose(clashes, o.clash);
        } else if (a == QLatin1String("--same-size")) {
            ok = choose(sameSizes, o.sameSize);
        } else if (a == QLatin1String("--info-library")) {
            o.articleType = value().trimmed();
            ok = !o.articleType.isEmpty();
        } else if (a == QLatin1String("--no-folder")) {
            o.folderToo = false;
        } else if (a == QLatin1String("--remove-downloaded")) {
            o.removeDownloaded = true;
        } else if (a == QLatin1String("--retry-failed")) {
            o.retryFailed = true;
        } else if (a == QLatin1String("--retry")) {
            // Once a flag of its own: a script that still gives it bare fails here, not silently.
            const QString text = value();
            const int n = text.toInt(&ok);
            if (!ok || !counts::retriesPerItem.holds(n)) {
                usageError(texts::badRetryCount);
                return std::nullopt;
            }
            o.limits.retries = n;
        } else if (a == QLatin1String("--analyse")) {
            o.analyseFirst = true;
        } else if (a == QLatin1String("--no-resume")) {
            o.continueKept = false;
        } else if (a == QLatin1String("-j") || a == QLatin1String("--per-site") || a == QLatin1String("--segments")) {
            const struct {
                const char* name;
                int RunLimits::*field;
                const CountRange& range;
            } limits[] = {{"-j", &RunLimits::items, counts::itemsAtOnce},
                          {"--per-site", &RunLimits::perSite, counts::connectionsPerSite},
                          {"--segments", &RunLimits::segments, counts::segmentsPerFile}};
            const QString text = value();
            for (const auto& c : limits) {
                if (a == QLatin1String(c.name)) {
                    const int n = text.toInt(&ok);
                    ok = ok && c.range.holds(n);
                    o.limits.*c.field = n;
                }
            }
        } else if (a == QLatin1String("--limit-rate")) {
            const QString text = value();
            const std::optional<qint64> rate = speed::parseRate(text);
            if (!rate) {
                usageError(texts::badRate + text);
                return std::nullopt;
            }
            o.limits.speed.bytesPerSecond = *rate;
            o.rateGiven = true;
        } else if (a == QLatin1String("--limit-hours")) {
            const QString text = value();
            const auto hours = speed::parseHours(text);
            if (!hours) {
                usageError(texts::badHours + text);
                return std::nullopt;
            }
            o.limits.speed.scheduled = true;
            std::tie(o.limits.speed.from, o.limits.speed.to) = *hours;
        } else if (a == QLatin1String("--ca-certificate")) {
            ok = hasValue;
            if (ok && !usableCaCertificates(args[++i]))
                return std::nullopt;
            o.caFile = args.value(i);
        } else if (a == QLatin1String("--at")) {
            const QString text = value();
            o.at = speed::parseTimeOfDay(text);
            if (!o.at) {
                usageError(texts::badAt + text);
                return std::nullopt;
            }
        } else {
            usageError(QStringLiteral("未知选项 unknown option: ") + a + QStringLiteral(" (quorvexctl run --help)"));
            return std::nullopt;
        }
        if (!ok) {
            usageError(QStringLiteral("选项用法不对 bad use of ") + a + QStringLiteral(" (quorvexctl run --help)"));
            return std::nullopt;
        }
    }
    if (o.limits.speed.scheduled && !o.rateGiven) {
        usageError(texts::hoursNeedRate);
        return std::nullopt;
    }
    if (!o.folderToo && o.articleType.isEmpty()) {
        usageError(QStringLiteral("--no-folder 须与 --info-library 一起 needs --info-library"));
        return std::nullopt;
    }
    if (o.folder.trimmed().isEmpty()) {
        usageError(QStringLiteral("没有保存文件夹 no save folder"));
        return std::nullopt;
    }
    o.folder = QDir(o.folder).absolutePath();
    return o;
}

// The window's side of the run and of its link analysis, answered from the options; progress on a
// terminal.
class CliHost : public RunHost, public AnalysisHost {
public:
    CliHost(const RunOptions& options) : o_(options), folderBox_(options.folder), progress_(isatty(STDERR_FILENO)) {}

    void setStatusLine(const QString&) override {}
    void setConnectionLine(const QString&) override {}
    void setSizeLine(const QString& t) override
    {
        if (progress_ && !current_.isEmpty()) {
            err() << "\r\033[K" << escaped(current_) << "  " << t;
            err().flush();
            shown_ = true;
        }
    }
    void setErrorLine(const QString& t) override { lastError_ = t; }
    void setCaption(const QString&) override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}
    void setProgressCaption(const QString&) override {}
    void setStateCaption(const QString&) override {}

    QString folderBoxText() const override { return folderBox_; }
    void setFolderBoxText(const QString& t) override { folderBox_ = t; }
    void focusFolderBox() override {}
    QString saveFolder() const override { return saveFolder_; }
    void setSaveFolder(const QString& f) override { saveFolder_ = f; }
    bool storeInFolder() const override { return o_.folderToo; }
    bool storeInInfoLibrary() const override { return !o_.articleType.isEmpty(); }
    bool analyseFirst() const override { return o_.analyseFirst; }
    bool removeAfterDownload() const override { return o_.removeDownloaded; }
    bool createTree() const override { return o_.tree; }
    ClashPolicy clashPolicy() const override { return o_.clash; }
    NameSource nameSource() const override { return o_.names; }
    RunLimits runLimits() const override { return o_.limits; }
    QString caCertificateFile() const override { return o_.caFile; }
    QString startCaption() const override { return caption_; }
    void setStartCaption(const QString& t) override { caption_ = t; }
    bool askYesNo(const QString&) override { return true; }
    void showError(const QString& t) override { tell(t); }
    void showInformation(const QString& t) override { tell(t); }
    void showWarning(const QString& t) override { tell(t); }
    bool chooseArticleType() override { return true; }  // checked before the run
    SameFileChoice askSameFile(const SameFileChoice&) override
    {
        return {o_.sameSize, o_.sameSize == SameFileOption::AlwaysSkip};
    }
    void refreshCounts() override {}
    void verifyLink(int index) override { analysis->验证链接文件大小(index); }
    void stopAnalysis() override { analysis->stop(); }
    void pressExit() override {}

    // The item whose progress the size line shows.
    void itemStarts(const QString& linkName) { current_ = linkName; }
    // Ends the progress line before a line of its own is printed.
    void clearProgress()
    {
        if (shown_)
            err() << "\r\033[K";
        shown_ = false;
        current_.clear();
    }
    // The error line the current item left, if any; the next item starts without one.
    QString takeError() { return std::exchange(lastError_, {}); }

    LinkAnalysis* analysis = nullptr;  // the check of each item before its transfer, as the window makes it

private:
    void tell(const QString& t)
    {
        clearProgress();
        err() << printable(t) << Qt::endl;
    }

    const RunOptions& o_;
    QString folderBox_;
    QString saveFolder_;
    QString caption_ = startButtonCaption;
    QString current_;
    QString lastError_;
    bool progress_;
    bool shown_ = false;
};

int interruptPipe[2] = {-1, -1};

void onInterrupt(int signal)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
    std::signal(signal, SIG_DFL);  // a second Ctrl-C ends the program at once
}

// The browser engine is large: a run with the webpage method goes to quorvexctl-page beside this
// program, which has it, so that every other use of quorvexctl starts small.
int runWithBrowser(const QStringList& args)
{
    const QByteArray helper =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvexctl-page"));
    std::vector<QByteArray> encoded{helper, "run"};
    for (const QString& a : args)
        encoded.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    out().flush();
    err().flush();
    ::execv(helper.constData(), argv.data());
    return usageError(QStringLiteral("网页法无法启动 cannot start the webpage method: ") + QFile::decodeName(helper) +
                      QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}
}  // namespace

int run(const QStringList& args, const PageMethod& pageMethod)
{
    const std::optional<RunOptions> options = parse(args);
    if (!options)
        return BadUsage;
    if (options->pageMethod && !pageMethod)
        return runWithBrowser(args);

    store::Database db;
    RuntimeSettings runtime;
    runtime.useDownloadMethod = !options->pageMethod;
    runtime.continueKept = options->continueKept;
    const bool needDatabase = options->source.fromTransition || !options->articleType.isEmpty();
    if (needDatabase && !openDatabase(db))
        return BadUsage;
    if (!options->articleType.isEmpty()) {
        const auto types = store::articleTypes(db);
        if (!types || !store::listBoxHasItem(options->articleType, *types, true))
            return usageError(QStringLiteral("没有该文章类型 no such article type: ") + options->articleType);
        runtime.currentArticleType = options->articleType;  // as typed, as the dialog takes it
    }
    runtime.closeWhenFinished = options->retryFailed;
    runtime.retryFailedTwice = options->retryFailed ? 1 : 0;

    DownloadList list;
    if (!loadLinks(db, options->source, list))
        return BadUsage;
    const QHash<QString, int> ordinal = ordinals(list);

    CliHost host(*options);
    Activity activity;
    DownloadEngine engine(host, list, activity, runtime, db);
    LinkAnalysis analysis(host, list, activity);
    analysis.setCaCertificateFile(options->caFile);
    host.analysis = &analysis;
    Transfer& transfer = engine.transfer;
    transfer.onOutOfFiles = [&host] { host.showWarning(outOfFilesText); };
    if (options->pageMethod)
        engine.dispatch.setPageFetcher(pageMethod(host, activity, options->caFile));

    std::map<int, QString> finalState;
    engine.run.onItemStart = [&](const DownloadRun::ItemStart& start) { host.itemStarts(start.linkName); };
    engine.run.onItemEnd = [&](const DownloadRun::ItemEnd& end) {
        host.clearProgress();
        const int index = ordinal.value(end.key);
        finalState[index] = end.state;
        out() << index << '\t' << escaped(end.state) << '\t' << escaped(end.url) << '\t' << escaped(end.target)
              << Qt::endl;
        // The window keeps the reason on its error line; here it would be lost with the item.
        const QString why = host.takeError();
        if (end.state == itemtexts::stateFailed && !why.isEmpty())
            err() << index << QStringLiteral("\t出错信息：") << escaped(why) << Qt::endl;
    };
    engine.run.onItemRetry = [&](const DownloadRun::ItemRetry& retry) {
        host.clearProgress();
        err() << ordinal.value(retry.key) << '\t' << escaped(retry.text) << Qt::endl;
    };

    // Ctrl-C and SIGTERM stop the run as the stop button does: the current item fails, nothing half
    // is placed. Before a timed start they end the wait.
    Wait* waiting = nullptr;
    bool interrupted = false;
    if (::pipe(interruptPipe) == 0) {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &transfer);
        QObject::connect(notifier, &QSocketNotifier::activated, &transfer, [&] {
            char byte;
            [[maybe_unused]] const auto read = ::read(interruptPipe[0], &byte, 1);
            interrupted = true;
            activity.isDownloading = false;
            activity.stopAnalysis = true;
            engine.dispatch.stop();
            if (waiting)
                waiting->finish();
        });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }

    if (options->at) {
        err() << texts::waitingUntil.arg(options->at->toString(QStringLiteral("HH:mm"))) << Qt::endl;
        Wait wait(nullptr);
        waiting = &wait;
        LocalTimeAlarm alarm([&wait] { wait.finish(); });
        alarm.start(speed::nextTimeOfDay(alarm.now(), *options->at));
        wait.exec();
        waiting = nullptr;
        if (interrupted) {
            err() << texts::waitCancelled << Qt::endl;
            return SomeFailed;
        }
    }

    engine.run.press();
    host.clearProgress();
    if (host.folderBoxText().isEmpty())
        return BadUsage;                       // the save folder could not be made; the host has said so
    engine.dispatch.temporaryFile().remove();  // the others went with the run

    std::map<QString, int> counts;
    for (const auto& [index, state] : finalState)
        ++counts[state];
    out() << QStringLiteral("总计 summary");
    for (const QString& state : {itemtexts::stateDownloaded, itemtexts::stateFailed, itemtexts::stateNotDownloaded})
        out() << '\t' << state << ' ' << counts[state];
    out() << Qt::endl;
    const bool unfinished = finalState.size() < size_t(ordinal.size());
    return counts[itemtexts::stateFailed] > 0 || unfinished ? SomeFailed : Success;
}

}  // namespace quorvex::cli
