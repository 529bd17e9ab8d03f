/*
 * Carries out a whole download run from the command line. run() turns the arguments into
 * RunArguments, loads the links, joins the download engine to a CliHost that answers from those
 * options, presses start and waits in an event loop until the run has ended. ItemReport prints
 * each result as it comes and keeps the last state of each item, from which run() makes the
 * summary and the exit status. Signals reach the event loop through a pipe. runOptionsOf() uses
 * the same parsing for a caller that needs the options without a run.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"

#include "core/base/Activity.h"
#include "core/base/LocalTimeAlarm.h"
#include "core/base/Wait.h"
#include "core/desktop/DoneCommand.h"
#include "core/download/DownloadEngine.h"
#include "core/download/DownloadUi.h"
#include "core/download/Paths.h"
#include "core/download/Retries.h"
#include "core/download/RunHost.h"
#include "core/download/RunLines.h"
#include "core/download/StartPress.h"
#include "core/list/ItemTexts.h"
#include "core/probe/LinkAnalysis.h"
#include "core/report/ReportJson.h"
#include "core/report/RunRecorder.h"
#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"
#include "core/store/ItemHeaders.h"
#include "core/store/Database.h"
#include "core/store/RunReports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// The initial values are those of a run without options, except that parse() fills the folder and
// the certificate file from the settings. CliHost keeps a reference to this object, so it must
// outlive the host.
struct RunArguments {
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
    QString cookieFile;       // --load-cookies, for the sites whose rules name none
    bool rateGiven = false;   // --limit-rate, 0 (no limit) included
    std::shared_ptr<const ChecksumList> checksums;  // --checksums
    QString onDone;  // --on-done: the command line run when the run ended by itself
};

// The digests of a SHA256SUMS, *.sha256 or md5sum file; none, after a message, when it cannot be read.
std::shared_ptr<const ChecksumList> readChecksums(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        usageError(QStringLiteral("--checksums: 无法读取 cannot read ") + path + QStringLiteral(": ") + file.errorString());
        return nullptr;
    }
    QString why;
    // One byte more than a list may have, so that a longer one is refused, not cut.
    std::optional<ChecksumList> list = readChecksumFile(file.read(maxChecksumFileBytes + 1),
                                                        digestKindOfFileName(QFileInfo(path).fileName()),
                                                        maxChecksumFileBytes, &why);
    // No list means the file was refused, with the reason in why; a list without entries was read
    // well and is dealt with next.
    if (!list) {
        usageError(QStringLiteral("--checksums: ") + why);
        return nullptr;
    }
    // With an empty list the run would go on and compare nothing, although the user asked for
    // checks.
    if (list->entries.empty()) {
        usageError(QStringLiteral("--checksums: 文件中没有校验和 the file holds no digest: ") + path);
        return nullptr;
    }
    // Shared and const, so that the run's options carry a pointer to the one list and not a copy
    // of it.
    return std::make_shared<const ChecksumList>(std::move(*list));
}

// Reads the options; nullopt after a message when they make no sense.
std::optional<RunArguments> parse(const QStringList& args)
{
    // The settings are read first, so an option on the command line replaces them.
    RunArguments o;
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
        // Steps i onto the value, so a branch may call it only once. Without a value it returns an
        // empty string and leaves i alone.
        auto value = [&]() -> QString { return hasValue ? args[++i] : QString(); };
        // Writes to the target only when the word is in the table. A missing value is looked up as
        // an empty string, which no table holds, and so fails as well.
        auto choose = [&](const auto& table, auto& into) {
            const auto found = table.find(value());
            if (found == table.end())
                return false;
            into = found->second;
            return true;
        };
        bool ok = true;
        // The body is empty because take() has dealt with the option itself; ok is still tested at
        // the end of the loop.
        if (o.source.take(args, i, ok)) {  // --transition, --links FILE
        } else if (a == QLatin1String("--method")) {
            ok = choose(methods, o.pageMethod);
        } else if (a == QLatin1String("--folder")) {
            // hasValue was worked out before value() moves i, so it still speaks of this option.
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
            // An empty type means that the info library is not used, so a blank one is refused and
            // not taken as that.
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
            // Each row ties an option to the member of RunLimits it sets and the range it must
            // keep to. With "--per-site 3" the second row matches, and 3 goes to limits.perSite. A
            // number out of range is stored too, but ok is then false and the whole result is
            // dropped below.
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
            // A rate of 0 is a valid answer, so whether the option was given is kept in rateGiven
            // and not read from the number.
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
            // Hours alone mean nothing without a rate. That is tested after the loop, so the two
            // options may come in either order.
            o.limits.speed.scheduled = true;
            std::tie(o.limits.speed.from, o.limits.speed.to) = *hours;
        } else if (a == QLatin1String("--ca-certificate")) {
            ok = hasValue;
            // The condition itself moves i onto the file name, which is then read again below.
            // When the name is missing, i stays on the option and ok is false, so the test at the
            // end of the loop refuses it.
            if (ok && !usableCaCertificates(args[++i]))
                return std::nullopt;
            o.caFile = args.value(i);
        } else if (a == QLatin1String("--checksums")) {
            ok = hasValue;
            // The assignment is meant: a null list means that readChecksums() has already printed
            // its message.
            if (ok && !(o.checksums = readChecksums(value())))
                return std::nullopt;
        } else if (a == QLatin1String("--on-done")) {
            ok = hasValue;
            o.onDone = value();
            QString why;
            // Split here only as a test, so that a mistake shows before the download and not after
            // it. The line is kept whole for DoneCommand.
            if (ok && !desktop::splitCommandLine(o.onDone, &why)) {
                usageError(QStringLiteral("--on-done: ") + why);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--load-cookies")) {
            ok = hasValue;
            if (ok && !usableCookieFile(args[++i]))
                return std::nullopt;
            o.cookieFile = args.value(i);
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
        // a was bound before i moved, so the message names the option and not its value.
        if (!ok) {
            usageError(QStringLiteral("选项用法不对 bad use of ") + a + QStringLiteral(" (quorvexctl run --help)"));
            return std::nullopt;
        }
    }
    // Rules between two options come after the loop, when every argument has been read, so their
    // order does not matter.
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
    // A relative folder is resolved against the current directory once, here.
    o.folder = QDir(o.folder).absolutePath();
    return o;
}

// The window's side of the run and of its link analysis, answered from the options; progress on a
// terminal.
class CliHost : public RunHost, public PressFront, public DownloadUi, public AnalysisHost {
public:
    // Keeps a reference to the arguments and no copy. Progress is drawn only when the error stream
    // is a terminal, so a log file gets no control codes.
    explicit CliHost(const RunArguments& arguments)
        : a_(arguments), folderBox_(arguments.folder), progress_(isatty(STDERR_FILENO))
    {
    }

    void setStatusLine(const QString&) override {}
    void setConnectionLine(const QString&) override {}
    void setSizeLine(const QString& t) override
    {
        // \r goes back to the start of the line and \033[K clears it, so each size overwrites the
        // last. There is no line break, so clearProgress() has to run before other text is
        // printed.
        if (progress_ && !current_.isEmpty()) {
            err() << "\r\033[K" << escaped(current_) << "  " << t;
            err().flush();
            shown_ = true;
        }
    }
    void setErrorLine(const QString&) override {}
    void setCaption(const QString&) override {}
    void setProgressMaximum(qint64) override {}
    void setProgressValue(qint64) override {}
    void setProgressCaption(const QString&) override {}
    void setStateCaption(const QString&) override {}

    // Nobody is there to be asked, so every such question is answered with yes.
    bool askYesNo(const QString&) override { return true; }
    SameFileChoice askSameFile(const SameFileChoice&) override
    {
        // Both parts of the answer come from --same-size, whatever choice is passed in.
        return {a_.sameSize, a_.sameSize == SameFileOption::AlwaysSkip};
    }
    bool chooseArticleType() override { return true; }  // checked before the run

    QString folderBoxText() const override { return folderBox_; }
    // run() reads this text again after the press: an empty one tells it that the save folder
    // could not be made.
    void setFolderBoxText(const QString& t) override { folderBox_ = t; }
    void focusFolderBox() override {}
    void setSaveFolder(const QString&) override {}
    bool storeInInfoLibrary() const override { return !a_.articleType.isEmpty(); }
    RunOptions runOptions() const override
    {
        // The folder is not set here; runOptionsOf() adds it on its own. Proxy, site and type
        // settings are read anew at each call.
        RunOptions o;
        o.storeInFolder = a_.folderToo;
        o.storeInInfoLibrary = !a_.articleType.isEmpty();
        o.articleType = a_.articleType;  // as typed, as the dialog takes it
        o.analyseFirst = a_.analyseFirst;
        o.removeAfterDownload = a_.removeDownloaded;
        o.createTree = a_.tree;
        o.clash = a_.clash;
        o.names = a_.names;
        o.useDownloadMethod = !a_.pageMethod;
        o.continueKept = a_.continueKept;
        o.keptDays = settings::number(keys::keepUnfinishedDays);
        // The one option --retry-failed sets both fields.
        o.closeWhenFinished = o.retryFailedTwice = a_.retryFailed;
        o.limits = a_.limits;
        o.proxy = net::ProxySetup::read();
        o.trust = net::Trust::withFile(a_.caFile);
        auto sites = std::make_shared<ProbeSettings>(ProbeSettings::read());
        // The file from the command line is put in place before readCookies(), which is handed no
        // file name.
        sites->cookieFile = a_.cookieFile;
        sites->readCookies();
        o.sites = std::move(sites);
        o.types = TypeFolders::read();
        o.firstRetryWait = firstRetryWait();
        o.checksums = a_.checksums;
        return o;
    }
    void showError(const QString& t) override { tell(t); }
    void showInformation(const QString& t) override { tell(t); }
    void showWarning(const QString& t) override { tell(t); }
    // analysis is null until run() sets it, so nothing may call this on a host that has none.
    void stopAnalysis() override { analysis->stop(); }
    void pressExit() override {}

    // The item whose progress the size line shows.
    void itemStarts(const QString& linkName) { current_ = linkName; }
    // Ends the progress line before a line of its own is printed.
    void clearProgress()
    {
        // Erases only what was drawn. Emptying current_ also keeps setSizeLine() quiet until the
        // next item starts.
        if (shown_)
            err() << "\r\033[K";
        shown_ = false;
        current_.clear();
    }

    LinkAnalysis* analysis = nullptr;  // the check of each item before its transfer, as the window makes it

private:
    void tell(const QString& t)
    {
        clearProgress();
        err() << printable(t) << Qt::endl;
    }

    const RunArguments& a_;
    QString folderBox_;
    QString current_;
    bool progress_;
    bool shown_ = false;
};

// Each item's own result as it ends, its reason included, and each wait for a retry.
class ItemReport : public RunObserver, public ItemDetail {
public:
    // The list and the numbers are held by reference and must live as long as this object.
    ItemReport(CliHost& host, const DownloadList& list, const QHash<QString, int>& ordinal)
        : host_(host), list_(list), ordinal_(ordinal)
    {
    }

    void itemChanged(const ItemStatus& item) override
    {
        // Probing without a result marks the start of an item. An index of 0 is taken as not in
        // the list; the name is then empty and no progress is drawn.
        if (item.step == Step::Probing && !item.result) {
            const int i = list_.indexOf(item.key);
            host_.itemStarts(i ? list_.item(i).linkName : QString());
            return;
        }
        // Other steps on the way to a result print nothing.
        if (!item.result)
            return;
        const ItemResult& r = *item.result;
        host_.clearProgress();
        const int index = ordinal_.value(item.key);
        // Kept by the item's number, so an item that ends again after a retry replaces its earlier
        // state and is counted once in the summary.
        finalState[index] = r.state;
        // Results go to the standard output and reasons to the error stream, so a script can read
        // the results alone.
        out() << index << '\t' << escaped(r.state) << '\t' << escaped(item.url) << '\t' << escaped(r.target)
              << Qt::endl;
        if (r.state == itemtexts::stateFailed && !r.text.isEmpty())
            err() << index << QStringLiteral("\t出错信息：") << escaped(r.text) << Qt::endl;
    }
    void retryWaits(const ItemStatus& item, int attempt, std::chrono::milliseconds wait) override
    {
        host_.clearProgress();
        err() << ordinal_.value(item.key) << '\t' << escaped(retryWaitLine(attempt, wait)) << Qt::endl;
    }
    void outOfFiles() override { host_.showWarning(outOfFilesText); }

    std::map<int, QString> finalState;

private:
    CliHost& host_;
    const DownloadList& list_;
    const QHash<QString, int>& ordinal_;
};

// The command given for the run's end, with the run's facts and its report in a file, waited for.
void runDoneCommand(const QString& line, const ReportWritten& written)
{
    // A failure here is told, but the command is started all the same.
    std::optional<Failure> fileFailure;
    const desktop::RunFacts facts = runFacts(written, &fileFailure);
    if (fileFailure)
        err() << texts::reportNotWritten << printable(fileFailure->text()) << Qt::endl;
    desktop::DoneCommand command;
    Wait wait(nullptr);
    // Connected before start(), so that an end reported during the start is not missed. A failed
    // command is printed only; the exit status of the run does not change.
    QObject::connect(&command, &desktop::DoneCommand::ended, [&wait](bool ok, const QString& why) {
        if (!ok)
            err() << texts::doneCommandFailed << printable(why) << Qt::endl;
        wait.finish();
    });
    command.start(line, facts, desktop::DoneCommand::Mode::Wait);
    wait.exec();
}

// The read end is watched by run(), the write end is used by the signal handler. They are global
// because a handler is given nothing but the signal's number.
int interruptPipe[2] = {-1, -1};

// A signal may arrive in the middle of any code, so the handler does no more than write a byte,
// which is allowed there. Stopping the run is left to the event loop.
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
    // "run" comes after the program's name because the helper expects it as its first argument and
    // takes it off.
    std::vector<QByteArray> encoded{helper, "run"};
    for (const QString& a : args)
        encoded.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the arrays in encoded, so nothing may be added to or changed in encoded
    // from here on.
    for (QByteArray& a : encoded)
        argv.push_back(a.data());
    // execv() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // execv() replaces the process, and text still in these buffers would be lost with it.
    out().flush();
    err().flush();
    ::execv(helper.constData(), argv.data());
    // Reached only when execv() failed, since it does not return otherwise.
    return usageError(QStringLiteral("网页法无法启动 cannot start the webpage method: ") + QFile::decodeName(helper) +
                      QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}
}  // namespace

// Returns BadUsage when the run could not be set up, SomeFailed when an item failed or came to no
// result or the timed wait was broken off, and Success otherwise.
int run(const QStringList& args, const PageMethod& pageMethod)
{
    const std::optional<RunArguments> arguments = parse(args);
    if (!arguments)
        return BadUsage;
    // The options are parsed before this, so a mistake in them is told without starting the
    // helper. The helper passes a page method of its own and so goes past this line.
    if (arguments->pageMethod && !pageMethod)
        return runWithBrowser(args);

    store::Database db;
    // Links from a file without an article type need no database; db then stays unopened, though
    // it is still handed to the objects below.
    const bool needDatabase = arguments->source.fromTransition || !arguments->articleType.isEmpty();
    if (needDatabase && !openDatabase(db))
        return BadUsage;
    if (!arguments->articleType.isEmpty()) {
        const auto types = store::articleTypes(db);
        if (!types || !store::listBoxHasItem(arguments->articleType, *types, true))
            return usageError(QStringLiteral("没有该文章类型 no such article type: ") + arguments->articleType);
    }

    DownloadList list;
    if (!loadLinks(db, arguments->source, list))
        return BadUsage;
    // The numbers are fixed before the run, so an item keeps its number even if the list changes
    // while the run goes on.
    const QHash<QString, int> ordinal = ordinals(list);

    // The objects below refer to those made before them. They are destroyed in reverse order, so
    // none outlives what it uses; keep this order when adding one.
    CliHost host(*arguments);
    Activity activity;
    DownloadEngine engine(list, activity, host, db);
    DownloadRun& run = engine.run;
    LinkAnalysis analysis(host, list, activity);
    analysis.ownHeaders = [&db](const QString& key, const QString& url) {
        return store::requestHeaderLines(db, key, url);
    };
    analysis.setCaCertificateFile(arguments->caFile);
    analysis.setCookieFile(arguments->cookieFile);
    // Has to be set before the press, as stopAnalysis() goes through this pointer.
    host.analysis = &analysis;
    run.setLinkVerifier([&analysis](int index) { analysis.验证链接文件大小(index); });
    if (arguments->pageMethod)
        run.setPageFetcher(pageMethod(host, arguments->caFile));
    StartPress press(run, list, host, host);
    RunLines lines(run, list, host);
    ItemReport report(host, list, ordinal);
    run.addObserver(&report);
    // The recorder is given the product folder and the password and not db, which may be unopened
    // here.
    RunRecorder recorder(run, {settings::productFolder(), settings::read(keys::databasePassword),
                               settings::number(keys::reportRuns)});
    run.addDetail(&report);

    // Ctrl-C and SIGTERM stop the run as the stop button does: the current item fails, nothing half
    // is placed. Before a timed start they end the wait.
    Wait* waiting = nullptr;
    // Looked at twice: after the timed wait, to give up the run, and after the run, to hold back
    // the done command.
    bool interrupted = false;
    // If no pipe can be made, the signals keep their usual effect and end the program. The
    // handlers are installed last, when the notifier is ready for their byte.
    if (::pipe(interruptPipe) == 0) {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &engine.transfer);
        QObject::connect(notifier, &QSocketNotifier::activated, &engine.transfer, [&] {
            char byte;
            [[maybe_unused]] const auto read = ::read(interruptPipe[0], &byte, 1);
            // Set before the wait is ended, so the code after the wait finds it true. The analysis
            // and the run are both stopped, as either may be at work.
            interrupted = true;
            activity.stopAnalysis = true;
            run.stop();
            if (waiting)
                waiting->finish();
        });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }

    if (arguments->at) {
        err() << texts::waitingUntil.arg(arguments->at->toString(QStringLiteral("HH:mm"))) << Qt::endl;
        Wait wait(nullptr);
        // Points at a local object, so it is set back to null before that object goes; a signal
        // during the run would otherwise reach a dead Wait.
        waiting = &wait;
        LocalTimeAlarm alarm([&wait] { wait.finish(); });
        alarm.start(speed::nextTimeOfDay(alarm.now(), *arguments->at));
        wait.exec();
        waiting = nullptr;
        if (interrupted) {
            err() << texts::waitCancelled << Qt::endl;
            return SomeFailed;
        }
    }

    // UBSan, as the tests run it, looks at a type through a pipe the first time it meets it: the
    // terminal's stream is met once before a run that may take every file descriptor.
    err().flush();
    // The press can be over at once, for instance when it is turned down. onEnded would then never
    // come, so the wait is entered only while the press is busy.
    press.press();
    if (press.busy()) {
        Wait wait(nullptr);
        press.onEnded = [&wait] { wait.finish(); };
        wait.exec();
    }
    // report is destroyed before the engine that owns the run, so the run must let go of it first.
    run.removeObserver(&report);
    run.removeDetail(&report);
    host.clearProgress();
    if (host.folderBoxText().isEmpty())
        return BadUsage;             // the save folder could not be made; the host has said so
    run.temporaryFile().remove();  // the others went with the run
    // Its number is for `quorvexctl report`; only a report that could not be written is told.
    const std::optional<ReportWritten> written = recorder.waitForWrite();
    // written is empty when there is no report to speak of; then nothing is printed here and the
    // done command is not started.
    if (written && written->failure)
        err() << texts::reportNotWritten << printable(written->failure->text()) << Qt::endl;
    // A run the user stopped does nothing more.
    if (!arguments->onDone.isEmpty() && !interrupted && written)
        runDoneCommand(arguments->onDone, *written);

    // Counts the last state of each item, so results printed before a retry do not count twice.
    std::map<QString, int> counts;
    for (const auto& [index, state] : report.finalState)
        ++counts[state];
    out() << QStringLiteral("总计 summary");
    // counts[state] makes a zero for a state that did not occur, so the line has the same three
    // fields after every run.
    for (const QString& state : {itemtexts::stateDownloaded, itemtexts::stateFailed, itemtexts::stateNotDownloaded})
        out() << '\t' << state << ' ' << counts[state];
    out() << Qt::endl;
    // Items without a result have no entry: with 5 links of which 3 came to a result, 3 < 5 and
    // the status is SomeFailed even if none failed. An empty list gives 0 < 0 and is a success.
    const bool unfinished = report.finalState.size() < size_t(ordinal.size());
    // The state "not downloaded" does not by itself make the run fail.
    return counts[itemtexts::stateFailed] > 0 || unfinished ? SomeFailed : Success;
}

// Reads the same options as run() but refuses those that name links, a start time, an analysis,
// the page method or an article type. Returns nullopt after a message, as parse() does.
std::optional<RunOptions> runOptionsOf(const QStringList& args)
{
    const std::optional<RunArguments> arguments = parse(args);
    if (!arguments)
        return std::nullopt;
    if (arguments->pageMethod || !arguments->articleType.isEmpty() || arguments->analyseFirst || arguments->at ||
        arguments->source.given) {
        usageError(texts::serveRefusesRunOption);
        return std::nullopt;
    }
    // The host lives for this one expression. That is enough because runOptions() reads the
    // arguments and settings and does not touch analysis, which is null here.
    RunOptions o = CliHost(*arguments).runOptions();
    // In run() the folder travels through the host's folder box; here there is no press to take it
    // from there, so it is filled in by hand.
    o.folder = withSlash(arguments->folder);
    return o;
}

}  // namespace quorvex::cli
