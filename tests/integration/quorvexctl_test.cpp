/*
 * Runs the built quorvexctl program as a child process and checks its exit code, its printed
 * lines, the files it places and the rows it leaves in the database. One group of helpers starts a
 * command with its input, waits for it and gathers the outcome, either blocking or while this
 * process's event loop turns. The second way is for tests in which this process itself plays the
 * server or the open window. The commands of one test share its home folder, settings, database
 * and save folder, so their order matters. In these tests status 0 means success, 1 that something
 * asked for failed, and 2 that the command was refused or could not begin.
 */
#include "FtpServer.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "ReportRows.h"
#include "ScriptedFtpServer.h"
#include "ScriptedServer.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "Within.h"
#include "core/base/Wait.h"
#include "core/desktop/InstanceChannel.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"
#include "core/store/DownloadLibrary.h"
#include "core/store/ItemHeaders.h"
#include "core/store/RunReports.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvex;
using namespace std::chrono_literals;
using test::within;

namespace {
// What one finished command left behind. Tests that look at bytes, such as CRLF line ends or the
// native host's framed answers, read the raw output; the others use the split lines.
struct Result {
    // Stays -1 for a process that crashed or was killed by a signal. An exit code is 0 to 255, so
    // -1 cannot be mistaken for one.
    int status = -1;
    QStringList lines;  // standard output
    QString errors;     // standard error
    // Kept beside the split lines because splitting drops empty lines and decoding as UTF-8 would
    // alter binary data.
    QByteArray output;  // standard output as written
};

// Runs in the child between fork and exec: limits, another user.
using ChildSetup = std::function<void()>;

// Starts quorvexctl with the test's home and settings, as a user's shell would, input on its
// standard input.
std::unique_ptr<QProcess> start(const QStringList& args, const QByteArray& input = {},
                                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                                const ChildSetup& setup = {})
{
    // Held by pointer because a QProcess can be neither copied nor moved, and because the caller
    // may start several before waiting for the first.
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(QUORVEXCTL));
    p->setArguments(args);
    // The default argument is evaluated at each call, so a change of this process's environment
    // made before the call reaches the command.
    p->setProcessEnvironment(environment);  // HOME and XDG_* of this test
    // An empty function tests false, and then nothing runs between fork and exec. A given one
    // changes limits or user in the child alone; this process keeps its own.
    if (setup)
        p->setChildProcessModifier(setup);
    p->start();
    EXPECT_TRUE(p->waitForStarted());
    // Written now, not when this process next waits for that one: runs started together run together.
    if (!input.isEmpty()) {
        // Commands that do not read standard input get none by default. Bytes still buffered here
        // would go out only when this process next served the child.
        p->write(input);
        EXPECT_TRUE(p->waitForBytesWritten());
    }
    // End of input is the signal that the links are complete. Without it a command given "-" would
    // go on reading and the wait for its end would run out.
    p->closeWriteChannel();
    return p;
}

// Collects the outcome of a process that has ended or will end within a minute. It blocks without
// serving this process's own sockets, so a test whose server lives here must go through awaited()
// instead.
Result finished(QProcess& p)
{
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended, which would look like a timeout.
    EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
    Result r;
    // The exit code has a meaning only after a normal exit.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAllStandardOutput();
    // Skipping empty parts removes the piece after the last line break, so the size equals the
    // number of printed lines. Blank lines vanish too, and a carriage return before the break
    // stays in the line.
    r.lines = QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The short form for most tests: one command, run to its end while this process stands still. It
// suits servers that run outside this process or are meant to stay silent.
Result ctl(const QStringList& args, const QByteArray& input = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    // The temporary that owns the process lives until the end of the full expression, so it
    // outlasts the collecting of its output.
    return finished(*start(args, input, environment));
}

// Waits in an event loop, so this process can answer the command, until the command ends.
Result awaited(QProcess& p);

// Only names the folder. Runs create it when it is missing; a test that needs something in it
// beforehand makes it first.
QString saveFolder()
{
    return test::homeDir() + QStringLiteral("/save");
}

// On success the process has ended before finished() is called, which then only reads. On a
// timeout the expectation fails here and finished() still grants its own blocking minute.
Result awaited(QProcess& p)
{
    // The condition is checked from an event loop, so servers, channels and timers of this process
    // keep working while the command runs.
    EXPECT_TRUE(within(60s, [&p] { return p.state() == QProcess::NotRunning; }));
    return finished(p);
}

// Runs the command until its standard error shows `when`, then sends it one Ctrl-C (a second would end
// it at once) and waits for its end; nullopt when it was not over in time.
std::optional<Result> interruptedWhen(const QStringList& args, const QByteArray& input, const QString& when)
{
    // Built by hand instead of with start(), because the output handlers must be connected before
    // the process runs, or early output could pass without a signal being seen.
    QProcess p;
    p.setProgram(QStringLiteral(QUORVEXCTL));
    p.setArguments(args);
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    Result r;
    // The searched text stays in the gathered errors, so later output would match again. This flag
    // keeps the interrupt to a single one.
    bool interrupted = false;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { r.output += p.readAllStandardOutput(); });
    QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
        r.errors += QString::fromUtf8(p.readAllStandardError());
        // Looks in everything gathered so far, not in the latest piece, so a message that arrives
        // in two pieces is still found.
        if (!interrupted && r.errors.contains(when)) {
            interrupted = true;
            ::kill(p.processId(), SIGINT);
        }
    });
    p.start();
    p.write(input);
    p.closeWriteChannel();
    // The waiting time is also part of the proof: a test with a ten minute retry wait passes only
    // if the interrupt cuts that wait short.
    const bool ended = within(20s, [&] { return p.state() == QProcess::NotRunning; });
    EXPECT_TRUE(ended) << r.errors.toStdString();
    // Ends the process here, so a hanging command cannot go on writing into the home folder while
    // the test reports its failure.
    if (!ended) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    // A command that ended by itself, without showing the text, would make the checks after the
    // interrupt meaningless, so it counts as a failure.
    EXPECT_TRUE(interrupted);
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Adds what arrived after the last signal was delivered; the handler has already taken the
    // rest.
    r.output += p.readAllStandardOutput();
    r.lines = QString::fromUtf8(r.output).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

// The channel of a window open on the test's database, as the window listens on it.
QString windowChannel()
{
    // Derived from the database path, so the test and the command meet on one channel as long as
    // both read the same settings. This call has to come after any change of the product folder.
    return desktop::channelName(store::databaseFile(settings::productFolder())).value_or(QString());
}

// A links file's line: URL, link name, file type.
QByteArray link(const QString& url, const QString& name, const QString& type)
{
    // Both tabs are written even when the name or type is empty, so the fields keep their places
    // and an empty one is left for the command to fill. The arguments must hold no tab or line
    // break of their own.
    return (url + u'\t' + name + u'\t' + type + u'\n').toUtf8();
}

// The temporary files of the folder.
QStringList temporaryFiles(const QString& folder)
{
    // The pattern is wider than a program's own file names: a user's file such as
    // Down_120000_abcdefgh.dat is listed as well, which the test of leftovers counts on.
    return QDir(folder).entryList({QStringLiteral("Down_*.dat")}, QDir::Files);
}

// The names of the files in folder that the process holds open.
QStringList openBy(const QProcess& p, const QString& folder)
{
    // Reads Linux's /proc, where each open descriptor is a symbolic link to what it stands for.
    // This tells which of several temporary files belongs to which running command.
    QStringList names;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(p.processId()));
    // The System filter keeps entries whose target is no regular file. Sockets and pipes are then
    // dropped by the path comparison, as their targets do not lie in the folder.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo file(fd.symLinkTarget());
        if (file.path() == folder)
            names << file.fileName();
    }
    // One file can be open through several descriptors, and the callers count files.
    names.removeDuplicates();
    return names;
}
}  // namespace

// Follows the main path through the program: handover puts links in the transition table, list
// shows them, run fetches them and handover --clear empties the table again.
TEST(QuorvexctlTest, HandoverThenRunPlacesTheFiles)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    for (const char* n : {"a.zip", "b.txt", "c.htm"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(n), QByteArray("data of ") + n));

    ASSERT_EQ(ctl({"handover", nginx.url("/a.zip")}).status, 0);
    // The first line leaves out its type and the second gives one. The files placed later show the
    // result: Bee takes txt from its address and See takes the given htm.
    const QByteArray file = (nginx.url("/b.txt") + "\tBee\n" + nginx.url("/c.htm") + "\tSee\thtm\n").toUtf8();
    ASSERT_EQ(ctl({"handover", "--file", "-"}, file).status, 0);
    const Result listed = ctl({"list", "transition"});
    // One link from the argument and two from standard input: handovers add to the table and do
    // not replace what is there.
    ASSERT_EQ(listed.lines.size(), 3);
    // The first field, a number, is skipped; name, address and type follow it.
    EXPECT_EQ(listed.lines[0].split(u'\t').mid(1), (QStringList{"a", nginx.url("/a.zip"), "zip"}))
        << "the name is the title of the URL's file, the type comes from the URL";

    const Result r = ctl({"run", "--transition", "--folder", saveFolder()});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // Three item lines and the summary.
    ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    // An item's line holds its number, its state, its address and the full path of the placed
    // file, separated by tabs. The state here means downloaded.
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t已经下载\t") + nginx.url("/a.zip") + "\t" + saveFolder() + "/a.zip");
    EXPECT_EQ(r.lines[1], QStringLiteral("2\t已经下载\t") + nginx.url("/b.txt") + "\t" + saveFolder() + "/Bee.txt");
    EXPECT_EQ(r.lines[3], QStringLiteral("总计 summary\t已经下载 3\t无法下载 0\t没有下载 0"));
    QStringList files = QDir(saveFolder()).entryList(QDir::Files);
    // QStringList sorts by character code, so capitals come before small letters: Bee, See, a.
    files.sort();
    EXPECT_EQ(files, (QStringList{"Bee.txt", "See.htm", "a.zip"})) << "the temporary file is gone";
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 3) << "the transition table is only read";

    ASSERT_EQ(ctl({"handover", "--clear"}).status, 0);
    EXPECT_TRUE(ctl({"list", "transition"}).lines.isEmpty());
}

// One run meets a good link, a missing file and an unsupported scheme. The failures do not stop
// the others, but they turn the exit status into 1.
TEST(QuorvexctlTest, LinksFileOptionsAndAFailingLink)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    QFile links(test::homeDir() + QStringLiteral("/links.txt"));
    ASSERT_TRUE(links.open(QIODevice::WriteOnly));
    // The given name must lose against --name url, and the blank line takes no number: the gopher
    // address after it is item 3, not 4.
    links.write((nginx.url("/x.zip") + "\tignored\n" + nginx.url("/missing.zip") + "\n\ngopher://127.0.0.1:1/s.zip\n")
                    .toUtf8());
    links.close();

    const Result r = ctl({"run", "--links", links.fileName(), "--folder", saveFolder(), "--name", "url", "--tree"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    // With --tree the host and port become a folder below the save folder, so files from different
    // servers cannot meet.
    const QString tree = saveFolder() + "/127.0.0.1:" + QString::number(nginx.port()) + "/";
    EXPECT_EQ(r.lines[0].split(u'\t').last(), tree + "x.zip");
    EXPECT_TRUE(QFile::exists(tree + "x.zip"));
    // Only the start of the line is compared; the address and target fields are checked on the
    // other items.
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t无法下载\t")));
    // The line ends in a tab because a link that failed before it had a target prints an empty
    // last field.
    EXPECT_EQ(r.lines[2], QStringLiteral("3\t无法下载\tgopher://127.0.0.1:1/s.zip\t"));
    // The three counts add up to the number of items: 1 + 2 + 0 = 3.
    EXPECT_EQ(r.lines[3], QStringLiteral("总计 summary\t已经下载 1\t无法下载 2\t没有下载 0"));
}

// HTTPS links are fetched and analysed like any web link, trusting the certificates a user adds for
// servers of their own, by option or by the setting; each refusal names its cause on standard
// error, in the same words for the run and the analysis.
TEST(QuorvexctlTest, HttpsWithCertificatesOfOnesOwn)
{
    using test::NginxServer;
    // With TLS on, one server offers good and expired certificates of its own authority, HTTP/2,
    // and a plain address that leads to HTTPS.
    NginxServer nginx(NginxServer::Tls::On);
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "secure"));
    const QString links = test::homeDir() + QStringLiteral("/links.txt");
    // Four ways to the same six bytes: HTTPS, HTTPS asked for with HTTP/2, a plain address that
    // ends at HTTPS, and a host whose certificate has expired. Their order fixes the numbers 1 to
    // 4 used below.
    ASSERT_TRUE(
        test::writeFile(links, (nginx.httpsUrl("/a.bin") + "\tone\tbin\n" +
                                nginx.httpsUrl("/a.bin", NginxServer::Certificate::Good, NginxServer::Protocol::Http2) +
                                "\ttwo\tbin\n" + nginx.url("/https/a.bin") + "\tthree\tbin\n" +
                                nginx.httpsUrl("/a.bin", NginxServer::Certificate::Expired) + "\tfour\tbin\n")
                                   .toUtf8()));
    const QString ca = NginxServer::caFile();
    const QString untrusted = QStringLiteral("出错信息：服务器证书不受信任（签发机构未知）：");
    const QString expired = QStringLiteral("4\t出错信息：服务器证书已过期：");
    // Items may end in any order, so their messages are sorted. Each starts with its item number,
    // a single digit here, so the text order is the list order.
    const auto reasons = [](const Result& r) {
        QStringList lines = r.errors.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };

    // The system's store alone knows nothing of the test's authority.
    Result r = ctl({"run", "--links", links, "--folder", saveFolder()});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 5) << r.lines.join(u'\n').toStdString();
    QStringList why = reasons(r);
    ASSERT_EQ(why.size(), 4) << r.errors.toStdString();
    // The expired certificate gets the same message as the others here: while its authority is
    // unknown, that is what is reported, and the expiry shows only once the authority is trusted.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(r.lines[i].startsWith(QString::number(i + 1) + QStringLiteral("\t无法下载\t")));
        EXPECT_EQ(why[i], QString::number(i + 1) + u'\t' + untrusted +
                              "60:SSL certificate problem: unable to get local issuer certificate/libcurl");
    }
    // The analysis must give the same leading words as the run. Its tail is not compared.
    r = ctl({"analyse", "--links", links});
    EXPECT_EQ(r.status, 1);
    why = reasons(r);
    ASSERT_EQ(why.size(), 4) << r.errors.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(why[i].startsWith(QString::number(i + 1) + u'\t' + untrusted)) << why[i].toStdString();

    // Trusted by option, then by the setting: only the expired certificate is refused.
    for (const bool byOption : {true, false}) {
        SCOPED_TRACE(byOption ? "option" : "setting");
        // Files of an earlier pass would make the downloads clash and would also satisfy the
        // content checks below without any new transfer.
        QDir(saveFolder()).removeRecursively();
        const QStringList trust = byOption ? QStringList{"--ca-certificate", ca} : QStringList{};
        // In the option pass the setting is emptied, so trust can come from the option alone; in
        // the other pass the option is absent and the setting holds the file.
        settings::write(keys::caCertificates, byOption ? QString() : ca);

        r = ctl(QStringList{"run", "--links", links, "--folder", saveFolder()} + trust);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(r.lines.size(), 5) << r.lines.join(u'\n').toStdString();
        for (const char* name : {"one", "two", "three"})
            EXPECT_EQ(test::readFile(saveFolder() + u'/' + name + ".bin"), "secure") << name;
        EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("4\t无法下载\t")));
        // Comparing the whole list also proves that the three good links wrote nothing to standard
        // error.
        EXPECT_EQ(reasons(r), QStringList{expired + "60:SSL certificate problem: certificate has expired/libcurl"});

        r = ctl(QStringList{"analyse", "--links", links} + trust);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
        // The size is in thousands of bytes with two decimals: 6 bytes are 0.006 and print as
        // 0.01. The address must read https even for item 3, which was given as plain http.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(r.lines[i].startsWith(QString::number(i + 1) + QStringLiteral("\t0.01\thttps://")))
                << r.lines[i].toStdString();
        // A refused certificate shows in the analysis as a link that does not exist; the cause is
        // on standard error alone.
        EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("4\t不存在\t")));
        why = reasons(r);
        ASSERT_EQ(why.size(), 1) << r.errors.toStdString();
        EXPECT_TRUE(why[0].startsWith(expired)) << why[0].toStdString();
    }

    // A file that holds no certificate is refused before anything starts.
    for (const char* command : {"run", "analyse"}) {
        // The links file serves as the wrong input: it exists and can be read but contains no
        // certificate. Status 2 and empty output show that no item was tried.
        r = ctl({command, "--links", links, "--ca-certificate", links});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_TRUE(r.errors.contains(QStringLiteral("证书文件中没有证书：") + links)) << r.errors.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
}

// With names from the URL, an address that names no file is saved under the server's name, after
// the clash policy; the item's line tells where it went.
TEST(QuorvexctlTest, RunNamesAFileAfterTheServerWhenTheAddressGivesNone)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // The file is stored as download.php, while the expected name is 报告.pdf. That name stands in
    // neither the links nor the address, so it can only come from the server's reply.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("download.php"), "report bytes"));
    ASSERT_TRUE(QDir().mkpath(saveFolder()));
    const QString taken = saveFolder() + QStringLiteral("/报告.pdf");
    // Occupies the very name the server will give, so the clash policy has to act on a name known
    // only after the reply.
    ASSERT_TRUE(test::writeFile(taken, "mine"));

    const QString url = nginx.url("/named/download.php?id=3");
    // Name and type are empty, which leaves the naming to the address and then to the server.
    const Result r = ctl({"run", "--links", "-", "--folder", saveFolder(), "--name", "url"}, link(url, "", ""));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join(u'\n').toStdString();
    // The default policy puts a three-digit counter before the extension; the user's file keeps
    // its name and content.
    const QString renamed = saveFolder() + QStringLiteral("/报告[001].pdf");
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t已经下载\t") + url + "\t" + renamed);
    EXPECT_EQ(test::readFile(renamed), "report bytes");
    EXPECT_EQ(test::readFile(taken), "mine");
    EXPECT_TRUE(temporaryFiles(saveFolder()).isEmpty());
}

// --retry N retries within one item; the whole-list retry of the window is --retry-failed. A script
// that still gives --retry bare is told so instead of running with another meaning.
TEST(QuorvexctlTest, RetriesWithinAnItemAndOfTheFailedItems)
{
    // The option is tried as the last word and followed by another option, so that --tree is not
    // swallowed as its number.
    for (const QStringList& args : {QStringList{"run", "--retry"}, QStringList{"run", "--retry", "--tree"}}) {
        const Result r = ctl(args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("--retry-failed"))) << r.errors.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Shortens the first retry wait to 10 ms to keep the test quick. The messages expected below
    // still say 1 second.
    environment.insert(QStringLiteral("QUORVEX_RETRY_FIRST_WAIT_MS"), QStringLiteral("10"));
    const QByteArray busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
    const QByteArray file = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile";
    // The server gives busy, busy, file in turn. With two retries the third request succeeds: 3
    // requests, status 0. With one retry both requests meet 503: 2 requests, status 1.
    const struct {
        QStringList options;
        int status;
        int requests;
        QStringList waits;  // standard error's lines for the item
    } cases[] = {
        {{"--retry", "2"}, 0, 3, {"1\t第 1 次重试，1 秒后开始", "1\t第 2 次重试，1 秒后开始"}},
        {{"--retry", "1"}, 1, 2, {"1\t第 1 次重试，1 秒后开始"}},
        // Two more runs over the failed item, each of one request: the last one gets the file.
        {{"--retry-failed"}, 0, 3, {}},
    };
    for (const auto& c : cases) {
        // A new server for each case starts the answers from the beginning and the request count
        // from zero. It lives in this process, so the command must be awaited and not waited for
        // in a blocking call.
        test::ScriptedServer server({});
        server.answerInTurn({busy, busy, file});
        auto running = start(QStringList{"run", "--links", "-", "--folder", saveFolder()} + c.options,
                             link(server.url("/f.bin"), "f", "bin"), environment);
        const Result r = awaited(*running);
        const QString what = c.options.join(u' ');
        EXPECT_EQ(r.status, c.status) << what.toStdString() << r.errors.toStdString();
        EXPECT_EQ(server.requests(), c.requests) << what.toStdString();
        // Keeps just the retry messages, since the final error of a failed item also goes to
        // standard error.
        QStringList waits = r.errors.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("次重试"));
        // In the --retry-failed case the list is empty: its further runs over the item announce no
        // wait.
        EXPECT_EQ(waits, c.waits) << what.toStdString();
        // The next case downloads to the same name and would otherwise meet the file of this one.
        QDir(saveFolder()).removeRecursively();
    }
}

// Each item tells its own reason: one that fails without an error of its own (an error page) while
// another waits for its retry after a 503 says nothing of that 503.
TEST(QuorvexctlTest, EachItemTellsItsOwnReason)
{
    // The error page comes late: it ends while the other item waits for its retry.
    const QByteArray page = "<html><head><title>404 Not Found</title></head><body>gone</body></html>";
    // The reply is a 200 whose body is an error page, so the item fails on its content and has no
    // transfer error to report. Its delay of half a second fits inside the other item's wait.
    test::ScriptedServer late({"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n",
                               page},
                              test::ScriptedServer::Then::Close, 500ms);
    test::ScriptedServer busy({});
    // The two seconds asked for by Retry-After outlast the delayed page, so the first item ends
    // while this one is waiting.
    busy.answerInTurn({"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\nContent-Length: 0\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile"});
    // Both items must be under way together, hence -j 2.
    const Result r = awaited(*start({"run", "--links", "-", "--folder", saveFolder(), "-j", "2", "--retry", "1"},
                                    link(late.url("/gone.htm"), "gone", "htm") +
                                        link(busy.url("/f.bin"), "f", "bin")));
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 3) << r.lines.join(u'\n').toStdString();
    // Lines are printed as items end: the page after about half a second, the file after the
    // two-second wait.
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("1\t无法下载\t"))) << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t已经下载\t"))) << r.lines.join(u'\n').toStdString();
    // A message with this heading would mean that the 503 of the second item had been taken for
    // the reason of the first.
    EXPECT_FALSE(r.errors.contains(QStringLiteral("出错信息"))) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("2\t第 1 次重试，2 秒后开始"))) << r.errors.toStdString();
}

// Ctrl-C ends a retry's wait of ten minutes at once, as it ends a transfer.
TEST(QuorvexctlTest, CtrlCEndsARetryWait)
{
    // The same answer, with a wait of 600 seconds, stands for every request. The helper allows 20
    // seconds after the start, so the test can pass only when the wait is cut.
    test::ScriptedServer server({"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 600\r\nContent-Length: 0\r\n\r\n"});
    const std::optional<Result> r = interruptedWhen({"run", "--links", "-", "--folder", saveFolder(), "--retry", "3"},
                                                    link(server.url("/f.bin"), "f", "bin"),
                                                    QStringLiteral("第 1 次重试，600 秒后开始"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 1);
    // The interrupt ends the item; it does not bring the retry forward.
    EXPECT_EQ(server.requests(), 1);
    // The stopped item still gets its result line, so a script sees how far the run came.
    EXPECT_TRUE(r->output.contains(QStringLiteral("1\t无法下载\t").toUtf8())) << r->output.toStdString();
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), QStringList()) << "nothing half, no temporary file";
}

TEST(QuorvexctlTest, ListLibraryShowsWhatTheWindowSaved)
{
    store::Database db;
    test::openDatabase(db);
    DownloadList list;
    // The tab sits in the first and third arguments, and the output is expected to show it as
    // backslash and t, so the printed line keeps its four fields.
    list.add(QStringLiteral("http://h/a\tb名"), QStringLiteral("b名"), QStringLiteral("http://h/a\tb"),
             QStringLiteral("zip"));
    // The test fills the library through the same store code the program links, not through a
    // command.
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, true));
    // The command opens the database from its own process, so this connection is given up first.
    db.close();
    const Result r = ctl({"list", "library"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("1\tb名\thttp://h/a\\tb\tzip")});
}

// The report of a night's runs as the store keeps it, filled here as a run's end writes it.
TEST(QuorvexctlTest, ReportShowsARunsItemsTheFailedOnesAndTheirCausesAsTextAndJson)
{
    // With no run stored the report fails with status 1, not 2: the arguments are right, there is
    // just nothing to show.
    EXPECT_EQ(ctl({"report"}).status, 1);
    EXPECT_TRUE(ctl({"report"}).errors.contains(QStringLiteral("还没有下载报告")));

    store::Database db;
    test::openDatabase(db);
    // Fixed times make the printed lines comparable word for word. The value is local time, as is
    // the report's output.
    const QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(22, 0));
    // Each row ends 600 seconds after the start, which is the 22:10:00 in the expected lines,
    // whichever run it belongs to.
    const auto row = [&](const QString& name, const QString& state, Cause cause) {
        return test::reportItem(name, state, cause, start.addSecs(600));
    };
    // A smaller run of the evening before. It gets number 1 and lets the test tell the latest run,
    // a chosen run and the list of runs apart.
    store::ReportRun first;
    first.started = start.addDays(-1);
    first.ended = first.started.addSecs(60);
    ASSERT_TRUE(store::writeRunReport(db, first, {row("old", itemtexts::stateDownloaded, Cause::None)}));

    // This item fills the fields a success can have: final address, bytes, time, attempts, target
    // and digest. The 2340 milliseconds print as 2.3 seconds.
    store::ReportItem placed = row(QStringLiteral("甲"), itemtexts::stateDownloaded, Cause::None);
    placed.finalUrl = QStringLiteral("https://cdn2.example/甲.iso");
    placed.bytes = 1048576;
    placed.milliseconds = 2340;
    placed.attempts = 1;
    placed.target = QStringLiteral("/save/甲.iso");
    placed.digest = QStringLiteral("sha-256=") + QString(64, u'e');
    store::ReportItem expired = row(QStringLiteral("乙"), itemtexts::stateFailed, Cause::Expired);
    expired.bytes = 512;
    expired.httpStatus = 403;
    expired.attempts = 2;
    // The reason contains a tab and a terminal escape sequence, two things that would break the
    // text report if printed as they are.
    expired.causeText = QStringLiteral("链接已过期：403\tForbidden\x1b[31m");
    // No reason text is set here, so the report has to fall back to the label of the cause.
    store::ReportItem wrong = row(QStringLiteral("丙"), itemtexts::stateFailed, Cause::Checksum);
    store::ReportRun second;
    second.started = start;
    second.ended = start.addSecs(3600);
    ASSERT_TRUE(store::writeRunReport(db, second, {placed, expired, wrong}));
    db.close();

    const Result text = ctl({"report"});
    EXPECT_EQ(text.status, 0) << text.errors.toStdString();
    // One line for the run, one for each item and one for each cause with its count. Missing
    // values are printed as empty fields, so the columns stay in place.
    EXPECT_EQ(text.lines,
              (QStringList{"运行 run\t2\t2024-05-01 22:00:00\t2024-05-01 23:00:00\t已经下载 1\t无法下载 2\t没有下载 0",
                           "1\t已经下载\tnone\thttps://cdn.example/甲.iso?sign=x\thttps://cdn2.example/甲.iso\t1048576\t2.3"
                           "\t1\t2024-05-01 22:10:00\t/save/甲.iso\t",
                           "2\t无法下载\texpired\thttps://cdn.example/乙.iso?sign=x\t\t512\t0.0\t2\t2024-05-01 22:10:00\t\t"
                           "链接已过期：403\\tForbidden\\x1b[31m",
                           "3\t无法下载\tchecksum\thttps://cdn.example/丙.iso?sign=x\t\t0\t0.0\t0\t2024-05-01 22:10:00\t\t"
                           "校验和不符",
                           "原因 cause\tnone\t无\t1", "原因 cause\texpired\t链接已过期\t1",
                           "原因 cause\tchecksum\t校验和不符\t1"}))
        << "the latest run; a reason cannot forge a field or reach the terminal raw";

    const Result failed = ctl({"report", "--failed", "--json"});
    EXPECT_EQ(failed.status, 0);
    // The JSON is compact and takes one line, so scripts can read it line by line.
    ASSERT_EQ(failed.lines.size(), 1) << "one line of JSON";
    const QJsonObject json = QJsonDocument::fromJson(failed.output).object();
    EXPECT_EQ(json[QStringLiteral("run")].toInt(), 2);
    // The run's own counts are not reduced by the filter; here both failed items happen to be the
    // ones shown.
    EXPECT_EQ(json[QStringLiteral("failed")].toInt(), 2);
    const QJsonArray items = json[QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject()[QStringLiteral("cause")].toString(), QStringLiteral("expired"));
    // JSON has its own escaping, so after parsing the reason is the stored text again, tab and
    // escape character included. The backslash forms belong to the text report.
    EXPECT_EQ(items[0].toObject()[QStringLiteral("reason")].toString(), expired.causeText);
    EXPECT_EQ(items[0].toObject()[QStringLiteral("httpStatus")].toInt(), 403);
    EXPECT_EQ(items[1].toObject()[QStringLiteral("cause")].toString(), QStringLiteral("checksum"));
    EXPECT_EQ(json[QStringLiteral("causes")].toArray().size(), 3) << "the counts are the whole run's";

    // The cause none selects items that did not fail. The filter and the JSON form can be combined
    // in either order.
    const Result digests = ctl({"report", "--json", "--cause", "none"});
    const QJsonArray placedItems = QJsonDocument::fromJson(digests.output).object()[QStringLiteral("items")].toArray();
    ASSERT_EQ(placedItems.size(), 1);
    EXPECT_EQ(placedItems[0].toObject()[QStringLiteral("digest")].toString(), placed.digest);
    EXPECT_EQ(placedItems[0].toObject()[QStringLiteral("target")].toString(), placed.target);

    const Result older = ctl({"report", "--run", "1"});
    EXPECT_EQ(older.status, 0);
    // The run line, its one item and its one cause.
    ASSERT_EQ(older.lines.size(), 3);
    EXPECT_TRUE(older.lines[1].startsWith(QStringLiteral("1\t已经下载\tnone\thttps://cdn.example/old.iso")));

    const Result runs = ctl({"report", "--runs"});
    // Newest first, and without the word that opens the run line of a single report.
    EXPECT_EQ(runs.lines,
              (QStringList{"2\t2024-05-01 22:00:00\t2024-05-01 23:00:00\t已经下载 1\t无法下载 2\t没有下载 0",
                           "1\t2024-04-30 22:00:00\t2024-04-30 22:01:00\t已经下载 1\t无法下载 0\t没有下载 0"}));
    const QJsonArray runsJson = QJsonDocument::fromJson(ctl({"report", "--runs", "--json"}).output).array();
    ASSERT_EQ(runsJson.size(), 2);
    EXPECT_EQ(runsJson[1].toObject()[QStringLiteral("run")].toInt(), 1);

    // A well-formed number of a run that does not exist is a failure of lookup, status 1. The
    // malformed arguments below get status 2.
    const Result gone = ctl({"report", "--run", "9"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(gone.errors.contains(QStringLiteral("没有第 9 次下载的报告"))) << gone.errors.toStdString();
    // Among the bad ones is --runs with --failed: the first lists runs and the second filters
    // items, so they cannot go together.
    for (const QStringList& bad : {QStringList{"report", "--run", "x"}, QStringList{"report", "--run"},
                                   QStringList{"report", "--cause", "lost"}, QStringList{"report", "--runs", "--failed"},
                                   QStringList{"report", "extra"}})
        EXPECT_EQ(ctl(bad).status, 2) << bad.join(u' ').toStdString();
    const Result help = ctl({"report", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.lines.join(u'\n').contains(QStringLiteral("quorvexctl report")));
}

TEST(QuorvexctlTest, GeneratedLinksFeedTheHandover)
{
    // Counting from 1 to 10 in steps of 3 gives 1, 4, 7 and 10. Padding takes the width of the
    // largest number, two digits, and the same padded number ends both address and name.
    const Result made = ctl({"generate", "http://h/p", "1", "10", "-x.jpg", "--step", "3", "--pad", "--name", "图"});
    EXPECT_EQ(made.status, 0) << made.errors.toStdString();
    EXPECT_EQ(made.lines, (QStringList{"http://h/p01-x.jpg\t图01\tjpg", "http://h/p04-x.jpg\t图04\tjpg",
                                       "http://h/p07-x.jpg\t图07\tjpg", "http://h/p10-x.jpg\t图10\tjpg"}));
    // The last number is the largest a 32-bit signed integer holds. A counter of that size would
    // overflow on its next step, so the loop has to stop after printing it.
    EXPECT_EQ(ctl({"generate", "http://h/q?id=", "2147483646", "2147483647"}).lines,
              (QStringList{"http://h/q?id=2147483646\t2147483646\thtm", "http://h/q?id=2147483647\t2147483647\thtm"}))
        << "the count ends at the largest number";

    // The generated lines already have the form of a links file, address, name and type, and go in
    // unchanged apart from the joined line breaks.
    ASSERT_EQ(ctl({"handover", "--file", "-"}, (made.lines.join(u'\n') + u'\n').toUtf8()).status, 0);
    const Result listed = ctl({"list", "transition"});
    ASSERT_EQ(listed.lines.size(), 4);
    EXPECT_EQ(listed.lines[3].split(u'\t').mid(1), (QStringList{"图10", "http://h/p10-x.jpg", "jpg"}));
}

TEST(QuorvexctlTest, BadArgumentsAndUnusableDatabase)
{
    // Every entry must be refused with status 2 before any work is done. They cover missing words,
    // unknown options, options that exclude each other, values just past a limit, such as 11
    // retries or 2147483648, and steps of 0 or less, with which a count upwards could not reach
    // its end.
    const QStringList cases[] = {
        {},
        {"bogus"},
        {"list"},
        {"list", "everything"},
        {"handover"},
        {"handover", "not-a-url"},
        {"handover", "--file", "/no/such/file"},
        {"run", "--clash", "sometimes"},
        {"run", "--name"},
        {"run", "--no-folder"},
        {"run", "--links", "a", "--transition"},
        {"run", "--frobnicate"},
        {"run", "--info-library", "nosuchtype", "--links", "-"},
        {"run", "--method", "browser"},
        {"run", "--retry", "11"},
        {"run", "--retry", "-1"},
        {"run", "--retry", "x"},
        {"export"},
        {"export", "pdf"},
        {"export", "text", "--out"},
        {"export", "text", "--links"},
        {"export", "web", "--transition", "--links", "-"},
        {"generate"},
        {"generate", "http://h/", "1"},
        {"generate", "http://h/", "x", "2"},
        {"generate", "http://h/", "1", "2147483648"},
        {"generate", "http://h/", "1", "2", "--step", "0"},
        {"generate", "http://h/", "1", "2", "--step", "-1"},
        {"generate", "http://h/\t", "1", "2"},
        {"generate", "http://h/", "1", "2", "--frobnicate"},
        {"browser"},
        {"browser", "uninstall"},
        {"browser", "install", "--user-data-dir"},
        {"browser", "install", "--everywhere"},
    };
    for (const QStringList& args : cases) {
        const Result r = ctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        // A refusal has to say something, on standard error or as help on standard output; a bare
        // status is not enough.
        EXPECT_FALSE(r.errors.isEmpty() && r.lines.isEmpty()) << args.join(' ').toStdString();
    }

    // Done last, because this folder does not exist and the commands after this line can no longer
    // open a database.
    settings::write(keys::productFolder, test::homeDir() + QStringLiteral("/nowhere/"));
    const Result r = ctl({"list", "library"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("无法打开数据库"))) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("4BlueCat4")));
}

TEST(QuorvexctlTest, HelpInBothLanguages)
{
    // The two spellings must print the same general usage and succeed, unlike an empty command
    // line, which is refused.
    for (const char* command : {"--help", "help"}) {
        const Result r = ctl({command});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("用法 Usage")));
    }
    // Each subcommand answers --help by itself, and does so before asking for its other arguments:
    // run and list would otherwise be refused.
    for (const char* sub :
         {"handover", "list", "run", "types", "analyse", "export", "generate", "browser", "native-host"}) {
        const Result r = ctl({sub, "--help"});
        EXPECT_EQ(r.status, 0) << sub;
        EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("quorvexctl ") + sub)) << sub;
    }
}

// Lists as Chinese users' editors save them, from a file and from standard input.
TEST(QuorvexctlTest, LinksFilesAreReadInTheirOwnEncoding)
{
    // Mixed on purpose: one line ends in CRLF and the other in LF, one gives name and type and the
    // other only an address.
    const QString text = QStringLiteral("http://h/中文.zip\t报告\tzip\r\nhttp://h/b.rar\n");
    // Encodes the same text in the wanted Unicode form, with the byte order mark if asked.
    const auto encoded = [&](QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    // The UTF-16 forms carry a mark that tells their byte order. The last case has none, so it can
    // be told from UTF-8 by its bytes alone. GB18030 contains GBK, so its encoder gives the same
    // bytes for these characters.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", encoded(QStringConverter::Utf8, false)},
        {"UTF-8 with its mark", encoded(QStringConverter::Utf8, true)},
        {"UTF-16 LE with its mark", encoded(QStringConverter::Utf16LE, true)},
        {"UTF-16 BE with its mark", encoded(QStringConverter::Utf16BE, true)},
        {"GBK", QStringEncoder("GB18030").encode(text)},
    };
    const QString file = test::homeDir() + QStringLiteral("/links.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::writeFile(file, c.bytes));
        // Both ways of reading get the same bytes. In the first one the standard input is filled
        // too, but the command reads the named file.
        for (const QStringList& args :
             {QStringList{"handover", "--file", file}, QStringList{"handover", "--file", "-"}}) {
            ASSERT_EQ(ctl(args, c.bytes).status, 0);
            const Result listed = ctl({"list", "transition"});
            ASSERT_EQ(listed.lines.size(), 2);
            // A wrong guess of the encoding would show in the name and in the address. The type
            // would show a carriage return that was not cut off.
            EXPECT_EQ(listed.lines[0].split(u'\t').mid(1), (QStringList{"报告", "http://h/中文.zip", "zip"}));
            EXPECT_EQ(listed.lines[1].split(u'\t').mid(1), (QStringList{"b", "http://h/b.rar", "rar"}));
            // The handover adds to the table, so without this the next pass would find four lines.
            ASSERT_EQ(ctl({"handover", "--clear"}).status, 0);
        }
    }
}

// What a terminal acts on or what disguises an address never enters the list raw, from any file.
TEST(QuorvexctlTest, InvisibleCharactersOfALinksFileAreEncoded)
{
    // The bytes include escape, bell and delete, a right-to-left override that makes gpj.exe look
    // like exe.jpg, a C1 control and a zero-width space.
    const QByteArray links = "http://h/a\x1b[2J\x07\x7f.zip\tA\n"
                             "http://h/\u202Egpj.exe\tB\n"
                             "http://h/c\xc2\x9b\xe2\x80\x8b.zip\tC\n";
    ASSERT_EQ(ctl({"handover", "--file", "-"}, links).status, 0);
    QStringList urls;
    // Takes the third field, the address; the names are of no interest here.
    for (const QString& line : ctl({"list", "transition"}).lines)
        urls << line.section(u'\t', 2, 2);
    // Each such character becomes the percent form of its UTF-8 bytes: U+202E turns into
    // %E2%80%AE. The visible bracket after the escape stays as it is.
    EXPECT_EQ(urls, (QStringList{"http://h/a%1B[2J%07%7F.zip", "http://h/%E2%80%AEgpj.exe",
                                 "http://h/c%C2%9B%E2%80%8B.zip"}));
}

TEST(QuorvexctlTest, HandoverNamesALinkAfterItsFileTitle)
{
    // The title is the last part of the path without its last extension, so f.tar.gz gives f.tar.
    // A backslash also separates parts. An address that ends in a slash or has no path takes the
    // host as its name.
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/a.zip", "a"},    {"http://h/f.tar.gz", "f.tar"}, {"ftp://h/pub/readme", "readme"},
        {"http://h/a\\b.zip", "b"}, {"http://h/dir/", "h"},         {"http://www.example.com", "www.example.com"},
    };
    QByteArray file;
    for (const auto& c : cases)
        file += QByteArray(c.url) + '\n';
    ASSERT_EQ(ctl({"handover", "--file", "-"}, file).status, 0);
    const Result listed = ctl({"list", "transition"});
    // Checks the count first, so the loop below cannot read past the list. The cast avoids
    // comparing signed with unsigned.
    ASSERT_EQ(listed.lines.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(listed.lines[i].split(u'\t').value(1), QString::fromUtf8(cases[i].name)) << cases[i].url;
}

TEST(QuorvexctlTest, WrappedLinksAreUnwrappedAndOthersRefusedWithTheirReason)
{
    const QString thunder = QStringLiteral("thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa");
    ASSERT_EQ(ctl({"handover", thunder, "迅雷"}).status, 0);
    // A single refused link leaves nothing to hand over, so the command fails with 2. In the links
    // file below, a refused line is only reported and the status stays 0.
    const Result magnet = ctl({"handover", "magnet:?xt=urn:btih:abc"});
    EXPECT_EQ(magnet.status, 2);
    EXPECT_TRUE(magnet.errors.contains(QStringLiteral("不支持的链接类型"))) << magnet.errors.toStdString();

    // A links file keeps its other lines; each refused one is told with its line.
    const QByteArray file = "qqdl://aHR0cHM6Ly9oLmV4YW1wbGUvYy5leGU=\t旋风\n"
                            "ed2k://|file|a.iso|1|ABC|/\n"
                            "thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo=\n"
                            "http://h.example/plain.zip\n";
    const Result handed = ctl({"handover", "--file", "-"}, file);
    EXPECT_EQ(handed.status, 0);
    // The message has the form of a compiler's: input, line number, address, reason. The dash
    // stands for standard input, and the number counts lines of the input, not accepted links.
    EXPECT_TRUE(handed.errors.contains(QStringLiteral("-:2: ed2k://|file|a.iso|1|ABC|/: 不支持的链接类型")))
        << handed.errors.toStdString();
    EXPECT_TRUE(handed.errors.contains(QStringLiteral("-:3: ") + "thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo=: " +
                                       "迅雷链接里不是 http、https 或 ftp 网址"))
        << handed.errors.toStdString();
    const Result listed = ctl({"list", "transition"});
    // One from the argument, then the two accepted lines of the file; the two refused ones leave
    // no row.
    ASSERT_EQ(listed.lines.size(), 3) << listed.lines.join(u'\n').toStdString();
    EXPECT_EQ(listed.lines[0].split(u'\t').mid(1, 3).join(u'|'), QStringLiteral("迅雷|http://h.example/a.zip|zip"));
    EXPECT_EQ(listed.lines[1].split(u'\t').mid(1, 3).join(u'|'), QStringLiteral("旋风|https://h.example/c.exe|exe"));

    // Rows the main product hands over wrapped are taken unwrapped; a refused one is told and left out.
    {
        // The rows are written straight to the table, because handover would already have
        // unwrapped or refused them. The scope closes the database before the next command opens
        // it.
        store::Database db;
        ASSERT_TRUE(db.openFromSettings());
        // The second row is stored with the type htm, but the analysis is expected to show rar:
        // the type is taken again from the unwrapped address.
        ASSERT_TRUE(store::appendLinks(db, store::tables::transition,
                                       {{{}, QStringLiteral("磁力"), QStringLiteral("magnet:?xt=urn:btih:abc"), {}},
                                        {{}, QStringLiteral("快车"),
                                         QStringLiteral("flashget://W0ZMQVNIR0VUXWZ0cDovL2guZXhhbXBsZS9iLnJhcltGTEFTSEdFVF0="),
                                         QStringLiteral("htm")}}));
    }
    // The example hosts need not answer, so the timeout is short and the exit status is not
    // checked. What matters is which addresses were asked for.
    const Result analysed = ctl({"analyse", "--timeout", "1"});
    EXPECT_TRUE(analysed.errors.contains(QStringLiteral("磁力: magnet:?xt=urn:btih:abc: 不支持的链接类型")))
        << analysed.errors.toStdString();
    QStringList addresses;
    for (const QString& line : analysed.lines)
        addresses << line.section(u'\t', 2, 3);
    EXPECT_TRUE(addresses.contains(QStringLiteral("ftp://h.example/b.rar\trar"))) << addresses.join(u'\n').toStdString();
    // The three rows handed over before and the unwrapped fourth. The refused row appears on
    // standard error alone.
    EXPECT_EQ(addresses.size(), 4) << addresses.join(u'\n').toStdString();
}

TEST(QuorvexctlTest, RunsIntoOneFolderAtOnceKeepTheirOwnBytes)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // The two bodies differ in every byte, so a single byte written into the wrong run's file
    // would show.
    const QByteArray one(40000, '1');
    const QByteArray two(40000, '2');
    ASSERT_TRUE(nginx.addFile(QStringLiteral("one.bin"), one));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("two.bin"), two));
    // At 16 KB a second each transfer takes seconds: the two runs overlap.
    const QStringList args{"run", "--links", "-", "--folder", saveFolder()};
    // Both are started before either is waited for. At the limited rate 40,000 bytes take more
    // than two seconds, far longer than starting the second process.
    auto first = start(args, link(nginx.url("/slow/one.bin"), "one", "bin"));
    auto second = start(args, link(nginx.url("/slow/two.bin"), "two", "bin"));
    // The order of collecting does not matter: the second run goes on by itself while this process
    // waits for the first.
    const Result a = finished(*first);
    const Result b = finished(*second);
    EXPECT_EQ(a.status, 0) << a.lines.join(u'\n').toStdString();
    EXPECT_EQ(b.status, 0) << b.lines.join(u'\n').toStdString();
    EXPECT_EQ(test::readFile(saveFolder() + "/one.bin"), one);
    EXPECT_EQ(test::readFile(saveFolder() + "/two.bin"), two);
    // The exact list also proves that neither run left its temporary file.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), (QStringList{"one.bin", "two.bin"}));
}

// Two runs that place files of one name into one folder at once: neither replaces a file the other
// placed after its clash check, so every download keeps a name of its own.
TEST(QuorvexctlTest, RunsIntoOneFolderAtOnceNeverPlaceOverEachOther)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // Links 0, 2 and 4 go to one run and 1, 3 and 5 to the other. All six want the name X.bin, so
    // the two runs compete for the same free names.
    QByteArray links[2];
    QList<QByteArray> bodies;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("%1.bin").arg(i);
        // One repeated letter for each file, so the contents can be told apart and are already in
        // ascending order.
        bodies << QByteArray(24000, char('a' + i));
        ASSERT_TRUE(nginx.addFile(name, bodies.last()));
        links[i % 2] += link(nginx.url("/slow/" + name), "X", "bin");  // over a second each
    }
    const QStringList args{"run", "--links", "-", "--folder", saveFolder(), "--clash", "rename"};
    auto first = start(args, links[0]);
    auto second = start(args, links[1]);
    for (const Result& r : {finished(*first), finished(*second)}) {
        EXPECT_EQ(r.status, 0) << r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.lines.filter(QStringLiteral("\t已经下载\t")).size(), 3) << r.lines.join(u'\n').toStdString();
    }
    const QStringList placed = QDir(saveFolder()).entryList(QDir::Files);
    // Six names without a gap: a number was neither used twice nor lost when the other run had
    // just taken the name.
    EXPECT_EQ(placed, (QStringList{"X.bin", "X[001].bin", "X[002].bin", "X[003].bin", "X[004].bin", "X[005].bin"}));
    QList<QByteArray> contents;
    for (const QString& name : placed)
        contents << test::readFile(saveFolder() + "/" + name);
    // Which download got which number depends on timing. Sorting puts the contents in the order of
    // the bodies, and equality then means that each came through once and whole.
    std::sort(contents.begin(), contents.end());
    EXPECT_TRUE(contents == bodies) << "each download is placed whole, once";
}

TEST(QuorvexctlTest, ALeftoverOfAKilledRunGoesButNotTheFileOfALiveRun)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("c.zip"), "c"));
    // Part of a body, then silence: a run on it stays live, its temporary file in use.
    test::ScriptedServer silent({"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(3000, 'x')},
                                test::ScriptedServer::Then::Stall);
    // It fits the pattern of the temporary files but belongs to the user, so a cleaner that goes
    // by the name alone would delete it.
    const QString lookalike = QStringLiteral("Down_120000_abcdefgh.dat");
    ASSERT_TRUE(test::writeFile(saveFolder() + "/" + lookalike, "the user's own"));

    const QStringList args{"run", "--links", "-", "--folder", saveFolder()};
    auto live = start(args, link(silent.url("/live.zip"), "live", "zip"));
    auto killed = start(args, link(silent.url("/killed.zip"), "killed", "zip"));
    // Two requests at the server mean that both runs have begun their transfers. The wait turns
    // this process's event loop, which the scripted server needs to answer at all.
    ASSERT_EQ(Wait(&silent).stopWhen([&] { return silent.requests() == 2; }).timeout(std::chrono::seconds(30)).exec(),
              WaitEnd::Stopped);
    // The file names are chosen by the runs, so the open descriptors are the way to learn which
    // file is whose.
    const QStringList liveFile = openBy(*live, saveFolder());
    const QStringList killedFile = openBy(*killed, saveFolder());
    ASSERT_EQ(liveFile.size(), 1);
    ASSERT_EQ(killedFile.size(), 1);
    EXPECT_NE(liveFile, killedFile) << "each run has a temporary file of its own";
    // A killed process gets no chance to tidy up, so its temporary file stays for a later run to
    // find.
    killed->kill();
    killed->waitForFinished();

    // This run shares the folder and should remove the dead run's file at its own work. The live
    // run must not lose the file it still holds open.
    const Result r = ctl(args, link(nginx.url("/c.zip"), "c", "zip"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::readFile(saveFolder() + "/c.zip"), "c");
    // Sorted, because the folder listing it is compared with comes in name order.
    QStringList expected = liveFile + QStringList{lookalike};
    expected.sort();
    EXPECT_EQ(temporaryFiles(saveFolder()), expected) << "the killed run's file is gone, the live run's is not";
    EXPECT_EQ(test::readFile(saveFolder() + "/" + lookalike), "the user's own");
    // The server keeps this run stalled, so it has to be ended by force.
    live->kill();
    live->waitForFinished();
}

TEST(QuorvexctlTest, NoPlantedLinkIsFollowedAndNoLinkNamedLikeTheTemporaryFileIsLost)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("d.bin"), "d"));
    // Named by the time of day, as the temporary file once was, for every second the run may start in.
    QStringList names;
    const QTime now = QTime::currentTime();
    // From two seconds before now to twenty after, 23 names in all, which leaves room for a slow
    // start of the command.
    for (int second = -2; second <= 20; ++second)
        names << QStringLiteral("Down_") + now.addSecs(second).toString(QStringLiteral("HHmmss"));

    const QString planted = test::homeDir() + QStringLiteral("/planted");
    const QString outside = test::homeDir() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(planted) && QDir().mkpath(outside));
    // The links point to files that do not exist. Opening one for writing in the ordinary way
    // would create its target in the outside folder, which is what the emptiness check below would
    // catch.
    for (const QString& name : names)
        ASSERT_TRUE(QFile::link(outside + "/" + name, planted + "/" + name + ".dat"));
    const Result r = ctl({"run", "--links", "-", "--folder", planted}, link(nginx.url("/d.bin"), "d", "bin"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::readFile(planted + "/d.bin"), "d");
    EXPECT_TRUE(QDir(outside).isEmpty()) << "nothing was written through a planted link";
    // The links must also survive: a run that removed or replaced them would have touched entries
    // it did not make.
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo(planted + "/" + name + ".dat").isSymLink()) << name.toStdString();

    QByteArray links;
    // Now the downloads themselves bear such names. The query makes each address different while
    // the server delivers the same file.
    for (const QString& name : names)
        links += link(nginx.url("/d.bin?") + name, name, "dat");
    const Result named = ctl({"run", "--links", "-", "--folder", saveFolder()}, links);
    EXPECT_EQ(named.status, 0);
    // A download whose final name looks like a temporary one must not be swept away with the
    // temporary files.
    for (const QString& name : names)
        EXPECT_EQ(test::readFile(saveFolder() + "/" + name + ".dat"), "d") << name.toStdString();
}

// In a shared save folder: a link planted for the tree's host leads the file nowhere, and what is
// placed has the usual mode, 0666 less the umask.
TEST(QuorvexctlTest, ATreeLevelLinkedAwayFailsAndPlacedFilesHaveTheUsualMode)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("d.bin"), "d"));
    // The mask of this process is inherited by the command. 0666 without 027 is 0640: the owner
    // reads and writes, the group reads, others get nothing. It is put back at the end for the
    // tests that follow.
    const mode_t umaskBefore = ::umask(027);
    const Result placed = ctl({"run", "--links", "-", "--folder", saveFolder()}, link(nginx.url("/d.bin"), "d", "bin"));
    EXPECT_EQ(placed.status, 0) << placed.errors.toStdString();
    // Qt reports the rights of the current user beside those of the owner; here they are the same
    // person, so both pairs of flags appear.
    EXPECT_EQ(QFile::permissions(saveFolder() + "/d.bin"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    const QString outside = test::homeDir() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The link has the name of the folder that --tree would make for this host and port, so the
    // tree would lead out of the save folder.
    ASSERT_TRUE(QFile::link(outside, saveFolder() + QStringLiteral("/127.0.0.1:") + QString::number(nginx.port())));
    const Result linked =
        ctl({"run", "--tree", "--links", "-", "--folder", saveFolder()}, link(nginx.url("/d.bin"), "d", "bin"));
    // The item fails; it is neither written through the link nor placed elsewhere.
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(linked.lines.value(0).startsWith(QStringLiteral("1\t无法下载")))
        << linked.lines.join('|').toStdString();
    EXPECT_TRUE(QDir(outside).isEmpty()) << "nothing goes where the link leads";
    ::umask(umaskBefore);
}

TEST(QuorvexctlTest, TheSaveFolderIsUsedAsNamed)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    const QString existing = test::homeDir() + QStringLiteral("/a:b");
    ASSERT_TRUE(QDir().mkpath(existing));
    // Colons, wildcards, quotes, trailing dots and backslashes are ordinary characters in a Linux
    // file name, so the folder must be created exactly as spelled and not corrected.
    const QString folder = existing + QStringLiteral("/c*?\"<>|/d../e\\f");
    const Result r = ctl({"run", "--links", "-", "--folder", folder}, link(nginx.url("/x.zip"), "x", "zip"));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(test::readFile(folder + "/x.zip"), "x");

    // Only where the file system refuses does the run fail.
    ASSERT_TRUE(test::writeFile(test::homeDir() + QStringLiteral("/file"), "in the way"));
    // A folder cannot be made below a regular file. The run has nowhere to save, so it ends with 2
    // before any item and not with 1.
    const Result refused = ctl({"run", "--links", "-", "--folder", test::homeDir() + QStringLiteral("/file/sub")},
                               link(nginx.url("/x.zip"), "x", "zip"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("创建文件夹出错！"))) << refused.errors.toStdString();
}

TEST(QuorvexctlTest, RunAndAnalyseLinesEscapeEveryField)
{
    store::Database db;
    // Opened and closed once so that the database is there before the row is put in.
    test::openDatabase(db);
    db.close();
    // A line break and tabs in the address would otherwise print a line of their own.
    const QString forged = QStringLiteral("http://127.0.0.1:1/a\n7\t已经下载\t/home/me/report.pdf");
    // Goes directly into the table, without handover, so the break and the tabs are still raw when
    // run and analyse read them. The name has a tab as well.
    test::insertLinks(store::tables::transition, {{QStringLiteral("r\tx"), forged, QStringLiteral("pdf")}});
    // A backslash in the folder must be printed doubled, or a path that contains a backslash and
    // an n could not be told from an escaped line break.
    const QString folder = saveFolder() + QStringLiteral("\\x");
    const Result r = ctl({"run", "--folder", folder});
    EXPECT_EQ(r.status, 1);
    // One item and the summary. A third line would be the forged one.
    ASSERT_EQ(r.lines.size(), 2) << r.lines.join(u'|').toStdString();
    // The address shows its break and tabs as escapes. The file name rx.pdf has simply lost the
    // tab.
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t无法下载\thttp://127.0.0.1:1/a\\n7\\t已经下载\\t/home/me/report.pdf\t") +
                              saveFolder() + QStringLiteral("\\\\x/rx.pdf"));

    const Result analysed = ctl({"analyse", "--timeout", "5"});
    ASSERT_EQ(analysed.lines.size(), 1) << analysed.lines.join(u'|').toStdString();
    // Four fields, as for any other link: number, size, address and type.
    EXPECT_EQ(analysed.lines[0].split(u'\t').size(), 4);
    EXPECT_TRUE(analysed.lines[0].contains(QStringLiteral("/a\\n7\\t已经下载\\t/home/me/report.pdf")));
}

// The characters of the output that a terminal would act on: what a hostile reply or link could
// use to retitle the terminal, clear it or rewrite a line above.
QString rawControls(const QByteArray& output)
{
    // The output is decoded first, because a C1 control takes two bytes in UTF-8 and would be
    // missed in a search by byte.
    QString found;
    for (const QChar c : QString::fromUtf8(output)) {
        const char16_t u = c.unicode();
        // Counts everything below the space except tab, line feed and carriage return, and the
        // range from delete to the end of the C1 block, 0x7F to 0x9F. A finding is listed as, for
        // example, U+001B, so a failed comparison names the culprit.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7f && u <= 0x9f))
            found += QStringLiteral("U+%1 ").arg(unsigned(u), 4, 16, QLatin1Char('0'));
    }
    return found;
}

TEST(QuorvexctlTest, NoControlCharacterReachesTheTerminalRaw)
{
    // The header tries to set the window title and clear the screen. It reaches the output because
    // --log prints the server's reply.
    test::ScriptedServer server({"HTTP/1.1 404 Not Found\r\nX-Title: \x1b]0;owned\x07\x1b[2J\r\n"
                                 "Content-Length: 0\r\n\r\n"});
    ASSERT_TRUE(server.isRunning());
    // The server answers from this process, so the command is started and then waited for in the
    // event loop.
    auto analysing =
        start({"analyse", "--links", "-", "--timeout", "5", "--log"}, (server.url("/a.zip") + u'\n').toUtf8());
    ASSERT_TRUE(within(30s, [&] { return analysing->state() == QProcess::NotRunning; }));
    const Result analysed = finished(*analysing);
    EXPECT_EQ(analysed.status, 1) << analysed.errors.toStdString();
    EXPECT_EQ(rawControls(analysed.output), QString());
    // The control characters appear as visible text, while the CRLF that ends the header line
    // stays as it was sent.
    EXPECT_TRUE(analysed.output.contains("X-Title: \\x1b]0;owned\\x07\\x1b[2J\r\n")) << analysed.output.toStdString();

    // A handed-over link that would erase the line above, and a C1 "CSI" in its name.
    const QString url = QStringLiteral("http://127.0.0.1:1/a\x1b[1A\x1b[2K\x01/z");
    ASSERT_EQ(ctl({"handover", url, QStringLiteral("n\u009b2J")}).status, 0);
    // Reading, downloading and analysing each print the link in their own way, so all three are
    // checked, on both streams. Nothing needs to answer at the address.
    for (const QStringList& args : {QStringList{"list", "transition"}, QStringList{"run", "--folder", saveFolder()},
                                    QStringList{"analyse", "--timeout", "5", "--log"}}) {
        const Result r = ctl(args);
        EXPECT_EQ(rawControls(r.output), QString()) << args.join(u' ').toStdString();
        EXPECT_EQ(rawControls(r.errors.toUtf8()), QString()) << args.join(u' ').toStdString();
        // Guards against an output that is clean because the link is missing from it.
        EXPECT_TRUE(r.output.contains("/a%1B[1A%1B[2K%01/z")) << r.output.toStdString();
    }
    EXPECT_TRUE(ctl({"list", "transition"}).output.contains("n\\x9b2J"));
}

// Output that cannot be written fails the command, as its help promises.
TEST(QuorvexctlTest, AFailedWriteToStandardOutputExitsOne)
{
    // Gives list something to print; an empty list would not have to write at all.
    ASSERT_EQ(ctl({"handover", "http://h/a.zip"}).status, 0);
    const QByteArray links = "http://h/a.zip\n";
    // Output may be held in a buffer until the end, so an error can appear only at the final
    // flush. These four commands write little, which makes that the likely case.
    for (const QStringList& args :
         {QStringList{"export", "text", "--links", "-"}, QStringList{"generate", "http://h/", "1", "3"},
          QStringList{"list", "transition"}, QStringList{"help"}}) {
        QProcess p;
        p.setProgram(QStringLiteral(QUORVEXCTL));
        p.setArguments(args);
        // Each write to this Linux device fails as if the disk were full. The process is set up
        // here because start() has no way to redirect the output.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        // Only export reads the links.
        p.write(links);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("无法写入标准输出")))
            << args.join(u' ').toStdString();
    }
}

TEST(QuorvexctlTest, ArticleTypesAreManagedWithTheDialogsRules)
{
    // The steps build on each other: each starts from the types the one before it left, so their
    // order is part of the test.
    const struct {
        QStringList args;
        int status;
        QStringList printed;
        QStringList types;  // afterwards
    } steps[] = {
        {{"types", "add", " My 'News' "}, 0, {"mynews"}, {"mynews"}},
        {{"types", "add", "MYNEWS"}, 0, {"mynews"}, {"mynews"}},
        {{"types", "add", "\"' '\""}, 2, {}, {"mynews"}},
        {{"types", "add", "科技"}, 0, {"科技"}, {"mynews", "科技"}},
        {{"types", "rename", "mynews", " World  News "}, 0, {}, {"World  News", "科技"}},
        {{"types", "rename", "科技", "  "}, 2, {}, {"World  News", "科技"}},
        {{"types", "rename", "gone", "x"}, 1, {}, {"World  News", "科技"}},
        {{"types", "delete", "world  news"}, 1, {}, {"World  News", "科技"}},
        {{"types", "delete", "科技"}, 0, {}, {"World  News"}},
        {{"types"}, 2, {}, {"World  News"}},
        {{"types", "add"}, 2, {}, {"World  News"}},
        {{"types", "frob", "x"}, 2, {}, {"World  News"}},
    };
    // Adding turns a name into small letters without spaces or quotes: " My 'News' " becomes
    // mynews, and MYNEWS then finds it already there. Renaming only trims the ends, so World  News
    // keeps its capitals and its two spaces. Deleting wants the exact letters.
    for (const auto& step : steps) {
        const Result r = ctl(step.args);
        const std::string what = step.args.join(u'|').toStdString();
        EXPECT_EQ(r.status, step.status) << what;
        EXPECT_EQ(r.lines, step.printed) << what;
        // Success must be silent on standard error, and any failure must explain itself there.
        EXPECT_EQ(r.status == 0, r.errors.isEmpty()) << what << r.errors.toStdString();
        QStringList types;
        // Drops the number in front, which changes as types come and go.
        for (const QString& line : ctl({"list", "types"}).lines)
            types << line.section(u'\t', 1);
        EXPECT_EQ(types, step.types) << what;
    }
    // The message must name the missing type, not the new name it was to get.
    EXPECT_TRUE(ctl({"types", "rename", "gone", "x"}).errors.contains(QStringLiteral("gone不存在!")));
}

// As the article-type dialog takes it: found whatever the letter case, stored as typed.
TEST(QuorvexctlTest, InfoLibraryTypeIsStoredAsTyped)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // The stored spelling differs from the typed one in case, and the first pair also contains a
    // quote, which a lookup built into a query has to handle.
    const struct {
        const char* held;
        const char* typed;
    } cases[] = {{"News'X", "NEWS'x"}, {"mynews", "MYNEWS"}};
    QStringList stored;
    for (const auto& c : cases) {
        {
            store::Database db;
            test::openDatabase(db);
            // Adding would drop the quote and the capitals. A plain type is therefore created
            // first and then renamed, since renaming keeps the spelling.
            ASSERT_EQ(store::createArticleType(db, QStringLiteral("x")), store::TypeEdit::Done);
            ASSERT_EQ(store::renameArticleType(db, QStringLiteral("x"), QString::fromLatin1(c.held)),
                      store::TypeEdit::Done);
        }
        // The page name is built from the type in small letters without the quote, which gives
        // newsx.htm and mynews.htm.
        const QString page = QString::fromLatin1(c.held).toLower().remove(u'\'') + QStringLiteral(".htm");
        ASSERT_TRUE(nginx.addFile(page, "<html><body>page</body></html>"));
        // The library is the only destination here: --no-folder keeps the page out of the save
        // folder.
        const Result r = ctl({"run", "--links", "-", "--folder", saveFolder(), "--info-library",
                              QString::fromLatin1(c.typed), "--no-folder"},
                             link(nginx.url(QLatin1Char('/') + page), "p", "htm"));
        EXPECT_EQ(r.status, 0) << c.typed << r.errors.toStdString();
    }
    for (const QString& line : ctl({"list", "info"}).lines)
        stored << line.split(u'\t').last();
    EXPECT_EQ(stored, (QStringList{"NEWS'x", "MYNEWS"}));
}

// With the info library as the only destination, the page's base reference leaves the temporary
// file what it was, so the end of the run removes it.
TEST(QuorvexctlTest, TheInfoLibraryAloneLeavesNoTemporaryFile)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(
        nginx.addFile(QStringLiteral("news.htm"), "<html><head><title>n</title></head><body>news</body></html>"));
    // The type has to exist before a run may name it; an unknown one is refused as a bad argument.
    ASSERT_EQ(ctl({"types", "add", "mynews"}).status, 0);
    const QString links = test::homeDir() + QStringLiteral("/leak.txt");
    ASSERT_TRUE(test::writeFile(links, link(nginx.url("/news.htm"), "news", "htm")));

    const Result r =
        ctl({"run", "--links", links, "--folder", saveFolder(), "--info-library", "mynews", "--no-folder"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // Proves that the page arrived in the library, so the empty folder below is not just the mark
    // of a failed download.
    EXPECT_EQ(ctl({"list", "info"}).lines.size(), 1);
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), QStringList());
}

TEST(QuorvexctlTest, AnalyseReportsEachLinkAndTheLog)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    // Three outcomes in one call: an address that redirects, one that is missing, and a scheme
    // that cannot be asked for a size.
    const QByteArray links =
        (nginx.url("/redirect/a.zip") + "\n" + nginx.url("/missing.zip") + "\nmailto:x\n").toUtf8();
    const Result r = ctl({"analyse", "--links", "-", "--timeout", "5", "--log"}, links);
    // Two of the three links could not be confirmed, which makes the status 1 although the
    // analysis itself worked.
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_GE(r.lines.size(), 4) << r.lines.join(u'\n').toStdString();
    // The printed address is the one the redirect led to. 2048 bytes divided by 1000 are 2.048,
    // printed as 2.05.
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t2.05\t") + nginx.url("/a.zip") + "\tzip");
    EXPECT_EQ(r.lines[1], QStringLiteral("2\t不存在\t") + nginx.url("/missing.zip") + "\tzip");
    // Unknown is another answer than missing: the link was not asked, and its type stays empty.
    EXPECT_EQ(r.lines[2], QStringLiteral("3\t不知道\tmailto:x\t"));
    // The log follows after the item lines and does not mix with them.
    EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("Quorvex 分析网页："))) << r.lines[3].toStdString();
    EXPECT_TRUE(r.lines.join(u'\n').contains(QStringLiteral("HTTP/1.1 404 Not Found")));

    ASSERT_EQ(ctl({"handover", nginx.url("/a.zip")}).status, 0);
    // Without --links the analysis reads the transition table.
    const Result all = ctl({"analyse"});
    EXPECT_EQ(all.status, 0) << all.errors.toStdString();
    EXPECT_EQ(all.lines, QStringList{QStringLiteral("1\t2.05\t") + nginx.url("/a.zip") + "\tzip"});
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 1) << "analysing changes nothing stored";

    // Timeouts of zero and of no number, a missing value, an unknown option and two sources at
    // once are refused alike.
    for (const QStringList& args : {QStringList{"analyse", "--timeout", "0"}, QStringList{"analyse", "--timeout", "x"},
                                    QStringList{"analyse", "--links"}, QStringList{"analyse", "--frobnicate"},
                                    QStringList{"analyse", "--transition", "--links", "-"}}) {
        const Result bad = ctl(args);
        EXPECT_EQ(bad.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(bad.errors.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_EQ(ctl({"help", "analyse"}).status, 0);
}

// Links behind a login analyse as they download; the log says whose login, never its password.
TEST(QuorvexctlTest, AnalyseAndRunLogInAsTheAddressSays)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    test::FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("b.zip"), QByteArray(1024, 'b')));
    // The login is part of the address, for the web server and the FTP server alike, and must
    // reach both in the analysis and in the run.
    const QString web = test::withLogin(nginx.url("/private/a.zip"));
    const QString file = test::withLogin(ftp.url("/b.zip"));
    const QByteArray links = (web + "\n" + file + "\n").toUtf8();
    const Result r = ctl({"analyse", "--links", "-", "--timeout", "5", "--log"}, links);
    EXPECT_EQ(r.status, 0) << r.errors.toStdString() << r.output.toStdString();
    ASSERT_GE(r.lines.size(), 2);
    // The item's line repeats the address in full, login included, so it matches the given list.
    // Only the log is masked.
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t2.05\t") + web + "\tzip");
    EXPECT_EQ(r.lines[1], QStringLiteral("2\t1.02\t") + file + "\tzip");
    // Starts at the log's heading. The item lines before it contain the whole address, so
    // searching them would find the password.
    const QByteArray log = r.output.mid(r.output.indexOf("Quorvex"));
    // Looks for the password both as written in the address and as decoded for the server.
    EXPECT_FALSE(log.contains("p%40ss") || log.contains("p@ss")) << log.toStdString();
    // The user name stays readable, so the log still tells whose login was used.
    EXPECT_TRUE(log.contains("alice:***@")) << log.toStdString();

    const Result run = ctl({"run", "--links", "-", "--folder", saveFolder()}, links);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_EQ(test::readFile(saveFolder() + QStringLiteral("/a.zip")), QByteArray(2048, 'a'));
    EXPECT_EQ(test::readFile(saveFolder() + QStringLiteral("/b.zip")), QByteArray(1024, 'b'));
}

TEST(QuorvexctlTest, AnalyseProbesSeveralLinksAtOnce)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    // Never answers; this process does not even accept, the kernel holds the connections.
    test::ScriptedServer silent({}, test::ScriptedServer::Then::Stall);
    // Odd links stall, even ones answer at once.
    const auto links = [&](int count) {
        QStringList urls;
        for (int i = 1; i <= count; ++i) {
            // Odd numbers go to the silent server and even ones to nginx, so they alternate in the
            // list and the print order cannot agree with the list order by chance.
            const QString path = QStringLiteral("/a.zip?%1").arg(i);
            urls << (i % 2 ? silent.url(path) : nginx.url(path));
        }
        return urls;
    };
    // Seven stall, fewer than the eight at once: a slot stays free for the others.
    const QStringList urls = links(14);

    // A blocking call is right here: the silent server is not supposed to do anything. Its links
    // end when the two seconds of --timeout are over.
    const Result r =
        ctl({"analyse", "--links", "-", "--timeout", "2", "-j", "8", "--log"}, (urls.join(u'\n') + u'\n').toUtf8());
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_GT(r.lines.size(), 14) << r.lines.join(u'\n').toStdString();
    // Each item's line as it ends: every answered link before any stalled one.
    QList<int> printed;
    for (int i = 0; i < 14; ++i) {
        const QStringList fields = r.lines[i].split(u'\t');
        ASSERT_EQ(fields.size(), 4) << r.lines[i].toStdString();
        const int ordinal = fields[0].toInt();
        // The number printed with a line is the item's place in the list, not the place of its
        // line, so each result can be traced back.
        printed << ordinal;
        EXPECT_EQ(fields[1], ordinal % 2 ? itemtexts::sizeMissing : QStringLiteral("2.05")) << ordinal;
        EXPECT_EQ(fields[2], urls.value(ordinal - 1)) << ordinal;
        // The first seven lines must be the even items. A link that had to wait behind a stalled
        // one would appear after the timeout and break this.
        EXPECT_EQ(i < 7, ordinal % 2 == 0) << "printed " << i << ": item " << ordinal;
    }
    // Sorted, the numbers must be 1 to 14: no item was left out or printed twice.
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(printed, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // The log in list order, each link's reply under its own heading.
    const QString log = r.lines.mid(14).join(u'\n');
    const QStringList parts = log.split(QStringLiteral("分析网址："));
    // Splitting at the heading gives the text before the first one and then one part for each
    // link, 15 for 14 links.
    ASSERT_EQ(parts.size(), 15) << log.toStdString();
    for (int i = 1; i <= 14; ++i) {
        // Part i belongs to address i - 1, as part 0 is the introduction.
        EXPECT_TRUE(parts[i].contains(u'(' + urls[i - 1] + u')')) << i << ": " << parts[i].toStdString();
        // A reply filed under the wrong heading, which can happen when several arrive together,
        // would show as a 200 in an odd part.
        EXPECT_EQ(parts[i].contains(QStringLiteral("HTTP/1.1 200 OK")), i % 2 == 0)
            << i << ": " << parts[i].toStdString();
    }

    // Without -j, the window's setting says how many at once.
    settings::write(keys::itemsAtOnce, QStringLiteral("4"));
    const QStringList few = links(4);
    const Result fromSetting = ctl({"analyse", "--links", "-", "--timeout", "2"}, (few.join(u'\n') + u'\n').toUtf8());
    ASSERT_EQ(fromSetting.lines.size(), 4) << fromSetting.lines.join(u'\n').toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fromSetting.lines[i].section(u'\t', 0, 0).toInt() % 2, i < 2 ? 0 : 1)
            << fromSetting.lines[i].toStdString();

    // Zero and 33 lie on either side of the accepted range. The empty output shows that nothing
    // was probed before the refusal.
    for (const char* bad : {"0", "33", "x"}) {
        const Result refused = ctl({"analyse", "--links", "-", "-j", bad}, "http://127.0.0.1:1/x\n");
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_TRUE(refused.lines.isEmpty()) << bad;
    }
    EXPECT_EQ(ctl({"analyse", "--links", "-", "-j"}, "http://127.0.0.1:1/x\n").status, 2);
}

TEST(QuorvexctlTest, RunAnalysesEachLinkBeforeItsTransfer)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
    // Both links are well formed, so only asking the server can show that the second leads
    // nowhere.
    const QByteArray links = link(nginx.url("/a.zip"), "A", "zip") + link(nginx.url("/missing.zip"), "M", "zip");

    // With --analyse the missing link is sorted out before its transfer and counted as not
    // downloaded, which leaves the status at 0.
    const Result analysed = ctl({"run", "--links", "-", "--analyse", "--folder", saveFolder()}, links);
    EXPECT_EQ(analysed.status, 0) << "a link found missing is not a failure: " << analysed.errors.toStdString();
    ASSERT_EQ(analysed.lines.size(), 3) << analysed.lines.join(u'\n').toStdString();
    EXPECT_EQ(analysed.lines[0],
              QStringLiteral("1\t已经下载\t") + nginx.url("/a.zip") + "\t" + saveFolder() + "/A.zip");
    // The target field is empty because the item was not assigned a file.
    EXPECT_EQ(analysed.lines[1], QStringLiteral("2\t没有下载\t") + nginx.url("/missing.zip") + "\t");
    EXPECT_EQ(analysed.lines[2], QStringLiteral("总计 summary\t已经下载 1\t无法下载 0\t没有下载 1"));
    EXPECT_EQ(test::readFile(saveFolder() + "/A.zip"), QByteArray(2048, 'a'));

    // A folder of its own, so the file of the first run causes no clash.
    const Result fetched = ctl({"run", "--links", "-", "--folder", saveFolder() + "/2"}, links);
    EXPECT_EQ(fetched.status, 1);
    // The same two links without the analysis: the missing one moves from not downloaded to
    // failed, and the status becomes 1.
    EXPECT_EQ(fetched.lines.value(2), QStringLiteral("总计 summary\t已经下载 1\t无法下载 1\t没有下载 0"))
        << "without the analysis the missing link is tried and fails";
}

// An FTP server that delivers the body and then holds back "226", or its answer to QUIT, keeps curl
// inside one of its calls for as long as it likes. Neither Ctrl-C nor the end after the summary
// waits for it. The limits are for safety only, far below the server's 50 seconds.
TEST(QuorvexctlTest, WithheldFtpRepliesHoldNeitherCtrlCNorTheEnd)
{
    // The first case holds the connection open after a complete download, so the item still
    // counts. In the second the end of the transfer is not confirmed when the interrupt arrives,
    // so the bytes do not count as a file.
    const struct {
        const char* name;
        test::ScriptedFtpServer::Quirks quirks;
        bool interrupt;  // Ctrl-C once the body went out
        int status;
        QString summary;
        QStringList files;
    } cases[] = {
        {"answer to QUIT held back",
         {.withholdsQuitAnswer = true},
         false,
         0,
         QStringLiteral("总计 summary\t已经下载 1\t无法下载 0\t没有下载 0"),
         {"f.bin"}},
        {"226 held back, Ctrl-C",
         {.withholdsTransferEnd = true, .withholdsQuitAnswer = true},
         true,
         1,
         QStringLiteral("总计 summary\t已经下载 0\t无法下载 1\t没有下载 0"),
         {}},
    };
    for (const auto& c : cases) {
        // Otherwise a file of the first case would remain and spoil the exact list of the second.
        QDir(saveFolder()).removeRecursively();
        test::ScriptedFtpServer ftp(test::patternBytes(2000), c.quirks);
        QProcess p;
        p.setProgram(QStringLiteral(QUORVEXCTL));
        p.setArguments({"run", "--links", "-", "--folder", saveFolder()});
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        QByteArray out;
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
        // The signal is sent when the server reports the body as delivered, which is when the
        // command is waiting for the reply that is held back.
        if (c.interrupt)
            QObject::connect(&ftp, &test::ScriptedFtpServer::bodySent, [&] { ::kill(p.processId(), SIGINT); });
        p.start();
        p.write((ftp.url(QStringLiteral("/f.bin")) + QStringLiteral("\tf\tbin\n")).toUtf8());
        p.closeWriteChannel();

        // Checked in two steps, because they can hang separately: first the summary must appear,
        // then the process must end soon after it.
        EXPECT_TRUE(within(20s, [&] { return out.contains("summary"); })) << c.name;
        EXPECT_TRUE(within(10s, [&] { return p.state() == QProcess::NotRunning; })) << c.name;
        // A hanging process is ended and its checks are skipped, so the next case still runs.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            continue;
        }
        // Ctrl-C must lead to an orderly exit with a code of its own, not to death by the signal.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(p.exitCode(), c.status) << c.name;
        // The second line, as the item's line comes before the summary.
        EXPECT_EQ(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts).value(1), c.summary) << c.name;
        EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), c.files) << c.name << ": nothing half, no temporary file";
    }
}

TEST(QuorvexctlTest, ExportWritesTheDialogsDefaultFormats)
{
    // The first name contains HTML characters, the second one square brackets, and its address an
    // ampersand and quotes. Each format has to treat these by its own rules.
    const QByteArray links = "http://h/a.zip\t名称<b>&\nhttp://h/d/b.rm?x=1&y=\"2\"\t[粗]\n";
    const Result text = ctl({"export", "text", "--links", "-"}, links);
    EXPECT_EQ(text.status, 0) << text.errors.toStdString();
    // Plain text leaves everything as it is and ends its lines with CRLF.
    EXPECT_EQ(QString::fromUtf8(text.output),
              QStringLiteral("1  名称<b>&  ->  http://h/a.zip\r\n2  [粗]  ->  http://h/d/b.rm?x=1&y=\"2\"\r\n"));

    const QString page = test::homeDir() + QStringLiteral("/list.htm");
    const Result web = ctl({"export", "web", "--links", "-", "--out", page}, links);
    EXPECT_EQ(web.status, 0) << web.errors.toStdString();
    // With --out the result goes to the file, and standard output stays empty.
    EXPECT_TRUE(web.output.isEmpty());
    const QString written = QString::fromUtf8(test::readFile(page));
    EXPECT_TRUE(written.startsWith(QStringLiteral("<meta charset=\"UTF-8\">\r\n<title>Quorvex－链接保存</title>"
                                                  "<style type=\"text/css\">\r\n")))
        << written.left(200).toStdString();
    // Names and addresses are escaped for HTML, with quotes turned into entities inside the
    // attribute. The square brackets have no meaning there and remain.
    EXPECT_TRUE(written.contains(
        QStringLiteral("\r\n1   <A href=\"http://h/a.zip\" target=_blank>名称&lt;b&gt;&amp;</A>  <br>\r\n"
                       "2   <A href=\"http://h/d/b.rm?x=1&amp;y=&quot;2&quot;\" target=_blank>[粗]</A>  <br>\r\n")));
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(written.count(QLatin1Char('\n')), written.count(QStringLiteral("\r\n"))) << "every line ends with CRLF";

    // From the transition table, with the product's addresses from the settings.
    ASSERT_EQ(ctl({"handover", "--file", "-"}, links).status, 0);
    // Set before the call because the exported heading and footer link to this address.
    settings::write(keys::homePage, QStringLiteral("http://home.example/"));
    const Result ubb = ctl({"export", "ubb", "--transition"});
    EXPECT_EQ(ubb.status, 0) << ubb.errors.toStdString();
    const QString code = QString::fromUtf8(ubb.output);
    EXPECT_TRUE(code.startsWith(QStringLiteral("[url=http://home.example/]Quorvex[/url]－保存链接：")))
        << code.toStdString();
    // Square brackets in a name would be read as forum code, so they turn into 〖 and 〗. HTML
    // characters need no change in this format.
    EXPECT_TRUE(code.contains(QStringLiteral("\r\n\r\n1   [url=http://h/a.zip]名称<b>&[/url]   \r\n"
                                             "2   [url=http://h/d/b.rm?x=1&y=\"2\"]〖粗〗[/url]   \r\n"
                                             "[url=http://home.example/][IMG]http://www.quorvex.example/images/logo.gif"
                                             "[/IMG][/url] \r\n")))
        << code.toStdString();

    // The folder of the output file does not exist. Export does not create it and fails with 1.
    const Result failed = ctl({"export", "text", "--links", "-", "--out", test::homeDir() + "/none/list.txt"}, links);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("无法写入"))) << failed.errors.toStdString();
}

TEST(QuorvexctlTest, RunWithTheWebpageMethod)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // The text the server sends is replaced by the page's own script, so the saved file shows
    // whether the page was really run in a browser or merely fetched.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("s.htm"),
                              "<html><head><meta charset=\"utf-8\"><title>t</title></head><body><p id=\"p\">原文</p>"
                              "<script>document.getElementById('p').textContent = '脚本写的';</script></body></html>"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "PK"));
    const QByteArray links = (nginx.url("/s.htm") + "\t网页\thtm\n" + nginx.url("/a.zip") + "\tzip\n").toUtf8();
    const Result r = ctl({"run", "--method", "page", "--links", "-", "--folder", saveFolder()}, links);
    // Status 1 comes from the archive, which this method cannot take; the page itself succeeds.
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 3) << r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.lines[0], QStringLiteral("1\t已经下载\t") + nginx.url("/s.htm") + "\t" + saveFolder() + "/网页.htm");
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t无法下载\t"))) << "only pages come through a browser";
    const QString saved = QString::fromUtf8(test::readFile(saveFolder() + "/网页.htm"));
    EXPECT_TRUE(saved.contains(QStringLiteral("<p id=\"p\">脚本写的</p>"))) << saved.toStdString();
    // The page's own address is written into the file, so relative links in the saved copy still
    // lead to the server.
    EXPECT_TRUE(saved.contains(QStringLiteral("<Base href='") + nginx.url("/s.htm")));
    // The archive's failed item leaves nothing in the folder.
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), QStringList{QStringLiteral("网页.htm")});
}

// A page is loaded with the user agent its host's rule gives, else the options' one.
TEST(QuorvexctlTest, TheWebpageMethodSendsTheUserAgentOfThePagesHost)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("p.htm"), "<html><body>ok</body></html>"));
    const QByteArray links = (nginx.url("/needs-agent/p.htm") + "\t网页\thtm\n").toUtf8();
    // Runs the page once and returns the state field of its line. The folder is emptied each time,
    // so a success cannot come from an earlier file.
    const auto page = [&] {
        QDir(saveFolder()).removeRecursively();
        return ctl({"run", "--method", "page", "--links", "-", "--folder", saveFolder()}, links)
            .lines.value(0)
            .section(u'\t', 1, 1);
    };
    EXPECT_EQ(page(), QStringLiteral("无法下载")) << "the browser's own agent";
    // The rule is tied to the host, without scheme or port.
    ASSERT_EQ(ctl({"sites", "add", "127.0.0.1", "--user-agent", "QuorvexTest/1.0"}).status, 0);
    EXPECT_EQ(page(), QStringLiteral("已经下载"));
    // Removed again, so that the last success can only come from the general setting.
    ASSERT_EQ(ctl({"sites", "remove", "127.0.0.1"}).status, 0);
    settings::write(keys::userAgent, QStringLiteral("QuorvexTest/1.0"));
    EXPECT_EQ(page(), QStringLiteral("已经下载"));
}

// The browser trusts the option's certificates as the transfers do, and says why it refuses one.
TEST(QuorvexctlTest, TheWebpageMethodTrustsTheOptionsCertificates)
{
    using test::NginxServer;
    NginxServer nginx(NginxServer::Tls::On);
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("s.htm"), "<html><body><p>secure page</p></body></html>"));
    // The same page through a good and an expired certificate. The authority is trusted in both
    // cases, so the expiry alone decides.
    const QByteArray links = (nginx.httpsUrl("/s.htm") + "\tgood\thtm\n" +
                              nginx.httpsUrl("/s.htm", NginxServer::Certificate::Expired) + "\told\thtm\n")
                                 .toUtf8();
    const Result r = ctl({"run", "--method", "page", "--links", "-", "--folder", saveFolder(), "--ca-certificate",
                          NginxServer::caFile()},
                         links);
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 3) << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("1\t已经下载\t")));
    EXPECT_TRUE(test::readFile(saveFolder() + "/good.htm").contains("secure page"));
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t无法下载\t")));
    // The message has the same words as for an ordinary transfer, so scripts need not know which
    // method fetched the page.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("2\t出错信息：服务器证书已过期："))) << r.errors.toStdString();
}

TEST(QuorvexctlTest, TheWebpageMethodSaysWhyTheBrowserCannotStart)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("s.htm"), "<html><body>page</body></html>"));
    const QString unrunnable = test::homeDir() + QStringLiteral("/QtWebEngineProcess");
    // The file exists but is no program, so starting the browser's helper fails for certain and
    // without a long wait.
    ASSERT_TRUE(test::writeFile(unrunnable, "not a program"));
    // The expected number of sandbox messages depends on the user who runs the test.
    const bool root = ::geteuid() == 0;
    const QString sandboxOff = QStringLiteral("running as root: the browser's sandbox is off");
    const struct {
        const char* what;
        QString variable;  // set, or removed when value is empty
        QString value;
        QString state;
        int sandboxNotes;
    } cases[] = {
        // The engine's sandbox cannot start as root: the helper turns it off and says so.
        {"as the user runs it", QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QString(), QStringLiteral("已经下载"),
         root ? 1 : 0},
        {"the engine's helper cannot run", QStringLiteral("QTWEBENGINEPROCESS_PATH"), unrunnable,
         QStringLiteral("无法下载"), 0},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty value means removal. The variable may be set in the environment of the test
        // itself, and would then keep the first case from showing what happens without it.
        if (c.value.isEmpty())
            environment.remove(c.variable);
        else
            environment.insert(c.variable, c.value);
        const Result r = ctl({"run", "--method", "page", "--links", "-", "--folder", saveFolder()},
                             link(nginx.url("/s.htm"), "p", "htm"), environment);
        // Even a browser that does not start yields a normal item line and the summary; the run
        // does not break off.
        ASSERT_EQ(r.lines.size(), 2) << c.what << ": " << r.errors.toStdString();
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("1\t") + c.state)) << c.what;
        EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("总计 summary"))) << c.what;
        // Counted and not just searched for, since the note must appear once and not again for
        // each page.
        EXPECT_EQ(r.errors.count(sandboxOff), c.sandboxNotes) << c.what << ": " << r.errors.toStdString();
        // Both sides are yes or no: the message appears exactly in the case that expects a
        // failure.
        EXPECT_EQ(r.errors.contains(QStringLiteral("浏览器无法启动")), c.state == QStringLiteral("无法下载"))
            << c.what << ": " << r.errors.toStdString();
        // The temporary file must go on this path too, where no page was ever received.
        EXPECT_TRUE(temporaryFiles(saveFolder()).isEmpty()) << c.what;
    }
}

TEST(QuorvexctlTest, WithoutTheWebpageMethodTheBrowserIsNotLoaded)
{
    // quorvexctl hands page runs to its helper; it does not carry the browser engine itself.
    EXPECT_FALSE(test::readFile(QStringLiteral(QUORVEXCTL)).contains("libQt6WebEngine"));
}

TEST(QuorvexctlTest, HandoverTellsAnOpenWindowAndNotifyTellsItOnly)
{
    // A pure notice has no second way to reach anyone, so without a window it fails. A handover
    // with links succeeds, because the table keeps them.
    const Result alone = ctl({"handover", "--notify"});
    EXPECT_EQ(alone.status, 1) << "no window heard it";
    EXPECT_TRUE(alone.errors.contains(QStringLiteral("没有打开的下载窗口"))) << alone.errors.toStdString();
    ASSERT_EQ(ctl({"handover", "http://h/first.zip"}).status, 0) << "without a window the links wait for its start";

    // From here this process plays the window: it listens on the channel where quorvexctl looks
    // for one.
    desktop::InstanceChannel window;
    ASSERT_EQ(window.claim(windowChannel(), {}), desktop::InstanceChannel::Claim::Listening);
    std::vector<desktop::WindowRequest> requests;
    window.setHandler([&](const desktop::WindowRequest& r) { requests.push_back(r); });

    // The channel is served by this process's event loop, so a blocking ctl() would leave the
    // command without an answer.
    Result r = awaited(*start({"handover", "http://h/a.zip"}));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_TRUE(within(5s, [&] { return requests.size() == 1; }));
    // The links travel through the table. The notice only asks the window to take them from there,
    // so it contains no addresses.
    EXPECT_TRUE(requests[0].takeHandover);
    EXPECT_TRUE(requests[0].addresses.isEmpty());
    EXPECT_FALSE(requests[0].raise) << "a script does not pull the window in front";

    r = awaited(*start({"handover", "--notify"}));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_TRUE(within(5s, [&] { return requests.size() == 2; }));
    EXPECT_TRUE(requests[1].takeHandover);
    // The first link and a.zip. This test's window does not empty the table when it is told to.
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 2) << "telling the window writes nothing";
    // Links cannot be given to a call that writes nothing, so the combination is refused.
    EXPECT_EQ(ctl({"handover", "--notify", "http://h/b"}).status, 2);
}

TEST(QuorvexctlTest, HandoverSaysWhenNoChannelCanBeMade)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvex/channel");
    // Only the parent folder is made, since the name of the channel folder itself has to be free
    // for the link.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    // A symbolic link stands where the channel's folder should be, and the command is expected to
    // refuse it and not follow it.
    ASSERT_TRUE(QFile::link(test::homeDir(), folder));
    for (const QStringList& args : {QStringList{"handover", "--notify"}, QStringList{"handover", "http://h/a.zip"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = ctl(args);
        // A channel that cannot be made is an error even for a handover with links. It differs
        // from having no window open, which is normal there.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.errors.contains(QStringLiteral("无法建立窗口的通道"))) << r.errors.toStdString();
    }
    // The second command stored its link before it failed, and the first one had none to store.
    EXPECT_EQ(ctl({"list", "transition"}).lines.size(), 1) << "the link waits in the table";
}

TEST(QuorvexctlTest, NotifyReportsAWindowThatDoesNotAnswer)
{
    QLocalServer silent;  // takes the connection and never answers
    // The listening socket accepts connections although no one reads from them, so the command
    // connects and must give up by its own time limit.
    ASSERT_TRUE(silent.listen(windowChannel()));
    const Result r = awaited(*start({"handover", "--notify"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("下载窗口没有回应"))) << r.errors.toStdString();
}

namespace {
// A message as a browser writes it to its native host: its length in four bytes, then the JSON.
QByteArray framed(const QByteArray& json)
{
    // The length is in the byte order of the machine, as the browsers' native messaging protocol
    // lays down, so its bytes are copied without conversion.
    const quint32 length = quint32(json.size());
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + json;
}

QByteArray framed(const QJsonObject& message)
{
    // Compact JSON has no line breaks; the frame's length alone marks where the message ends.
    return framed(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// The answers the host wrote, as the browser reads them; nothing else may be on its output.
QList<QJsonObject> answers(const QByteArray& output)
{
    QList<QJsonObject> out;
    // Steps from frame to frame: four bytes of length, then that many bytes of JSON. A stray line
    // of text on the output would be read as a length and fail the checks below.
    for (qsizetype at = 0; at + 4 <= output.size();) {
        quint32 length = 0;
        // Copied and not cast, because the position inside the output need not be aligned for a
        // 32-bit number.
        std::memcpy(&length, output.constData() + at, 4);
        const QJsonDocument answer = QJsonDocument::fromJson(output.mid(at + 4, length));
        EXPECT_TRUE(answer.isObject()) << output.mid(at + 4, length).toStdString();
        out << answer.object();
        at += 4 + length;
        // A length larger than the rest of the output means that the host ended in the middle of
        // an answer.
        EXPECT_LE(at, output.size()) << "an answer cut short";
    }
    return out;
}

QJsonObject linkObject(const QString& url, const QString& name = {})
{
    // The name is sent even when empty, which the host has to treat as no name given.
    return {{"url", url}, {"name", name}};
}

QJsonObject addMessage(const QJsonArray& links, bool open = false)
{
    // The open flag asks for the window to be brought forward, or started when there is none.
    return {{"type", "add"}, {"links", links}, {"open", open}};
}

// Sent after a bad message to see whether the host still listens: an answer with the version
// proves that it found the start of the next frame.
const QByteArray versionMessage = framed(QByteArray(R"({"type":"version"})"));
}  // namespace

TEST(QuorvexctlTest, NativeHostRefusesEachBadMessageWithItsReasonAndTakesNothingOfIt)
{
    QJsonArray many;
    // One more than the limit of 10,000 named in the expected message.
    for (int i = 0; i < 10001; ++i)
        many.append(linkObject(QStringLiteral("http://h/%1.zip").arg(i)));
    // The line break in the header's value would add a second header line to the request if it
    // were passed on.
    const QJsonArray withHeader{
        QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Cookie", "a=1\r\nHost: elsewhere"}}}}};
    QByteArray lying = framed(QByteArray(R"({"type":"version"})"));
    // The first byte is the lowest one of the length on a little-endian machine. The JSON has 18
    // bytes, so the host waits for 82 that do not come and meets the end of the input.
    lying[0] = 100;  // more than follows
    // The four raw bytes of the second case spell the length 0x00100001 in little-endian order,
    // 1,048,577, one above 1 MiB. The host must refuse it from the length alone, without waiting
    // for the body.
    struct Case {
        const char* what;
        QByteArray input;
        const char* reason;
        int status;  // a frame that cannot be read ends the host: the next one cannot be found
    } const cases[] = {
        {"over 1 MiB", framed(QByteArray(1024 * 1024 + 1, ' ')), "消息超过 1 MiB", 1},
        {"a length over 1 MiB, its bytes never sent", QByteArray("\x01\x00\x10\x00", 4), "消息超过 1 MiB", 1},
        {"too many links", framed(addMessage(many)), "链接超过 10000 个", 0},
        {"a javascript: address after good ones",
         framed(addMessage(
             {linkObject("http://h/a.zip"), linkObject("https://h/b.zip"), linkObject("javascript:alert(1)")})),
         "第 3 个链接 link 3: 不是 http、https 或 ftp 网址", 0},
        {"a name with CR LF", framed(addMessage({linkObject("http://h/a.zip", "a\r\nb")})), "名称含控制字符", 0},
        {"a header with CR LF", framed(addMessage(withHeader)), "请求头含控制字符", 0},
        {"a Host header beside a good link",
         framed(addMessage({QJsonObject{{"url", "http://h/a"}, {"headers", QJsonObject{{"Cookie", "a=1"}}}},
                            QJsonObject{{"url", "http://h/b"}, {"headers", QJsonObject{{"Host", "elsewhere"}}}}})),
         "第 2 个链接 link 2: 不可自定的请求头", 0},
        {"broken JSON", framed(QByteArray(R"({"type":"add","links":[{"url":)")), "消息不是 JSON 对象", 0},
        {"a length prefix that lies", lying, "消息不完整", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A message that can be read is followed by one that is fine: the host goes on with it.
        const Result r = ctl({"native-host"}, c.status == 0 ? c.input + versionMessage : c.input);
        EXPECT_EQ(r.status, c.status) << r.errors.toStdString();
        const QList<QJsonObject> got = answers(r.output);
        // One refusal for the bad message and, where the host goes on, the version for the good
        // one.
        ASSERT_EQ(got.size(), c.status == 0 ? 2 : 1);
        EXPECT_EQ(got[0].value("ok"), QJsonValue(false));
        EXPECT_TRUE(got[0].value("error").toString().contains(QString::fromUtf8(c.reason)))
            << got[0].value("error").toString().toStdString();
        if (c.status == 0) {
            EXPECT_EQ(got[1].value("version"), QJsonValue(QStringLiteral(QUORVEX_VERSION)));
        }
        // Several cases put good links before the bad one, so this also shows that a message is
        // taken whole or not at all.
        EXPECT_TRUE(ctl({"list", "transition"}).lines.isEmpty()) << "nothing half-taken";
        store::Database db;
        test::openDatabase(db);
        // A failed read gives a list with one element and not an empty one, so it cannot pass for
        // an absence of stored headers.
        EXPECT_TRUE(store::readItemExtras(db).value_or(std::vector<store::ItemExtras>{{}}).empty())
            << "no headers kept";
    }
}

// The cookie, referrer and user agent the browser gave a link reach the server when the link is
// analysed and fetched, no window having been open as the browser handed it over.
TEST(QuorvexctlTest, LinksHandedWithoutAWindowAreFetchedWithTheirCookieReferrerAndUserAgent)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    for (const char* n : {"a.zip", "b.zip", "c.zip", "d.zip"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(n), QByteArray("data of ") + n));
    // The first link gets cookie, referrer and agent, the second a referrer, the third an agent,
    // and the last asks for a cookie-protected path without having one. The server checks each of
    // these by the path.
    const QJsonArray links{
        QJsonObject{{"url", nginx.url("/needs-cookie/a.zip")},
                    {"name", "甲"},
                    {"referrer", "http://pages.example/list.htm"},
                    {"headers", QJsonObject{{"Cookie", "theme=dark; login=yes"}, {"User-Agent", "QuorvexTest/1.0"}}}},
        QJsonObject{{"url", nginx.url("/needs-referrer/b.zip")}, {"referrer", "http://pages.example/list.htm"}},
        QJsonObject{{"url", nginx.url("/needs-agent/c.zip")},
                    {"headers", QJsonObject{{"User-Agent", "QuorvexTest/1.0"}}}},
        linkObject(nginx.url("/needs-cookie/d.zip"), "没有 Cookie"),
    };
    const Result handed = ctl({"native-host"}, framed(addMessage(links)));
    // All four are taken, the last too: the host cannot know what the server will demand.
    ASSERT_EQ(answers(handed.output).value(0), (QJsonObject{{"ok", true}, {"taken", 4}}))
        << handed.errors.toStdString();

    // The analysis asks with them too.
    const Result analysed = ctl({"analyse", "--timeout", "5"});
    ASSERT_EQ(analysed.lines.size(), 4) << analysed.lines.join(u'\n').toStdString();
    // The files have 13 bytes, 0.013 thousand, which prints as 0.01. A size instead of a missing
    // mark shows that the server accepted the request.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(analysed.lines[i].split(u'\t').value(1), QStringLiteral("0.01")) << analysed.lines[i].toStdString();
    EXPECT_EQ(analysed.lines[3].split(u'\t').value(1), QStringLiteral("不存在"));

    const Result r = ctl({"run", "--transition", "--folder", saveFolder()});
    ASSERT_EQ(r.lines.size(), 5) << r.lines.join(u'\n').toStdString();
    // The file's name comes from the message and its type from the address, as with an ordinary
    // handover.
    EXPECT_EQ(r.lines[0],
              QStringLiteral("1\t已经下载\t") + nginx.url("/needs-cookie/a.zip") + "\t" + saveFolder() + "/甲.zip");
    EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t已经下载\t"))) << r.lines[1].toStdString();
    EXPECT_TRUE(r.lines[2].startsWith(QStringLiteral("3\t已经下载\t"))) << r.lines[2].toStdString();
    EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("4\t无法下载\t")))
        << "the server refuses a link without the cookie";
    // The content is compared as well, since a page saying that access was refused could have been
    // saved under the same name.
    QFile a(saveFolder() + QStringLiteral("/甲.zip"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("data of a.zip"));
}

TEST(QuorvexctlTest, NativeHostHandsLinksToTheOpenWindowOrElseToTheTransitionTable)
{
    const QJsonArray links{QJsonObject{{"url", "https://h/a.zip"},
                                       {"name", "说明书"},
                                       {"referrer", "https://h/page.html"},
                                       {"headers", QJsonObject{{"User-Agent", "Mozilla/5.0"}}}},
                           linkObject("ftp://h/dir/b.iso")};
    // Browsers start a host with the caller's origin as an argument, so it must be accepted like
    // an empty command line.
    Result r = ctl({"native-host", "chrome-extension://jknbfihnflfgdigclpdpddjonicannje/"},
                   versionMessage + framed(addMessage(links)));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // Two messages in one session get two answers in the order they were sent.
    QList<QJsonObject> got = answers(r.output);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], (QJsonObject{{"ok", true}, {"version", QUORVEX_VERSION}}));
    EXPECT_EQ(got[1], (QJsonObject{{"ok", true}, {"taken", 2}}));
    // The second link had an empty name and takes the title of its file, b.
    EXPECT_EQ(ctl({"list", "transition"}).lines,
              (QStringList{"1\t说明书\thttps://h/a.zip\tzip", "2\tb\tftp://h/dir/b.iso\tiso"}))
        << "without a window the links wait for its start, named";
    // The second half expects an empty table, which must not depend on the first half.
    ASSERT_EQ(ctl({"handover", "--clear"}).status, 0);

    desktop::InstanceChannel window;
    ASSERT_EQ(window.claim(windowChannel(), {}), desktop::InstanceChannel::Claim::Listening);
    std::vector<desktop::WindowRequest> requests;
    window.setHandler([&](const desktop::WindowRequest& request) { requests.push_back(request); });
    // Here the message asks for the window, and the window is this process, so the command has to
    // be awaited.
    r = awaited(*start({"native-host"}, framed(addMessage(links, true))));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    got = answers(r.output);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], (QJsonObject{{"ok", true}, {"taken", 2}}));
    ASSERT_TRUE(within(5s, [&] { return requests.size() == 1; }));
    // Unlike handover, the host passes the links themselves through the channel, including
    // referrer and headers. The second keeps its empty name; naming it is left to the window.
    const std::vector<desktop::HandedLink> handed{
        {"https://h/a.zip", "说明书", "https://h/page.html", {{"User-Agent", "Mozilla/5.0"}}},
        {"ftp://h/dir/b.iso", {}, {}, {}}};
    EXPECT_TRUE(requests[0].links == handed) << "each link with its name, referrer and headers";
    EXPECT_TRUE(requests[0].raise) << "the user asked for the window";
    // With the window's acceptance the links have an owner. A copy in the table would be
    // downloaded a second time.
    EXPECT_TRUE(ctl({"list", "transition"}).lines.isEmpty());
}

// A window that does not take the links has the browser keep its download: the host says no and
// keeps nothing of them, neither the links nor their headers.
TEST(QuorvexctlTest, NativeHostSaysNoAndKeepsNothingWhenTheWindowDoesNotTakeTheLinks)
{
    QLocalServer silent;  // takes the connection and never answers
    ASSERT_TRUE(silent.listen(windowChannel()));
    // A link with a cookie, so the test can also see whether private headers stay behind after the
    // refusal.
    const QJsonArray links{QJsonObject{{"url", "https://h/big.iso"},
                                       {"referrer", "https://h/page.html"},
                                       {"headers", QJsonObject{{"Cookie", "sid=1"}}}}};
    const Result r = awaited(*start({"native-host"}, framed(addMessage(links))));
    // The refusal is an answer to the browser and no error of the host, which ends normally when
    // its input ends.
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    const QList<QJsonObject> got = answers(r.output);
    ASSERT_EQ(got.size(), 1);
    // A false result lets the browser go on with the download itself, so keeping the links here as
    // well would fetch them twice.
    EXPECT_EQ(got[0].value("ok"), QJsonValue(false));
    EXPECT_TRUE(got[0].value("error").toString().contains(QStringLiteral("下载窗口没有接收这些链接")))
        << got[0].value("error").toString().toStdString();
    EXPECT_TRUE(ctl({"list", "transition"}).lines.isEmpty());
    store::Database db;
    test::openDatabase(db);
    EXPECT_TRUE(store::readItemExtras(db).value_or(std::vector<store::ItemExtras>{{}}).empty());
}

TEST(QuorvexctlTest, NativeHostStartsTheWindowWhenAskedAndNoneIsOpen)
{
    // The flag asks for a window and none is open, so the host starts the real program beside
    // storing the link.
    const Result r = ctl({"native-host"}, framed(addMessage({linkObject("http://h/a.zip", "甲")}, true)));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_EQ(answers(r.output).value(0), (QJsonObject{{"ok", true}, {"taken", 1}}));
    // The window it started takes the link from the table at its start; a starting window has no
    // signal to wait for, so the table is read again until then.
    EXPECT_TRUE(within(30s, [] { return ctl({"list", "transition"}).lines.isEmpty(); }));

    // The window is no child of this test: it is found as the peer of its own channel.
    QLocalSocket socket;
    socket.connectToServer(windowChannel());
    ASSERT_TRUE(socket.waitForConnected(5000)) << "a window listens";
    // Linux records the process that listens on a local socket, and the connected peer can ask for
    // it. That gives the process number without any help from the window.
    ucred peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    socket.abort();
    // The program behind the number is checked before the signal is sent, so the test cannot end
    // some other process that listens there.
    ASSERT_EQ(QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(peer.pid)).symLinkTarget()).fileName(),
              QStringLiteral("quorvex-download"))
        << "the window's own program";
    // The window runs on by itself and would keep the test's database and channel in use after the
    // test.
    ASSERT_EQ(::kill(peer.pid, SIGKILL), 0);
    // A process that has ended holds no socket, whoever reaps it and whatever its /proc shows.
    EXPECT_TRUE(within(30s, [] {
        // A new socket for each try, as the wait repeats this until connecting fails.
        QLocalSocket probe;
        probe.connectToServer(windowChannel());
        return !probe.waitForConnected(1000);
    }));
}

TEST(QuorvexctlTest, BrowserInstallWritesTheHostManifestsAndUninstallRemovesOnlyThem)
{
    // The file is named after the host, and the browsers look for that name in folders of their
    // own: two under the configuration folder, one directly in the home folder.
    const QString name = QStringLiteral("/com.quorvex.download.json");
    const QString chromium = test::configDir() + QStringLiteral("/chromium/NativeMessagingHosts") + name;
    const QString chrome = test::configDir() + QStringLiteral("/google-chrome/NativeMessagingHosts") + name;
    const QString firefox = test::homeDir() + QStringLiteral("/.mozilla/native-messaging-hosts") + name;
    const QString host = QFileInfo(QStringLiteral(QUORVEXCTL)).absolutePath() + QStringLiteral("/quorvex-native-host");
    // A missing or unreadable file gives an empty object, so the comparisons fail with a clear
    // value instead of stopping the test.
    const auto manifest = [](const QString& file) {
        QFile input(file);
        return input.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(input.readAll()).object() : QJsonObject();
    };
    const QJsonArray origins{QStringLiteral("chrome-extension://jknbfihnflfgdigclpdpddjonicannje/")};

    Result r = ctl({"browser", "install"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    // One printed line for each manifest written.
    EXPECT_EQ(r.lines.size(), 3);
    for (const QString& file : {chromium, chrome}) {
        const QJsonObject m = manifest(file);
        EXPECT_EQ(m.value("name"), QJsonValue(QStringLiteral("com.quorvex.download"))) << file.toStdString();
        EXPECT_EQ(m.value("type"), QJsonValue(QStringLiteral("stdio")));
        EXPECT_EQ(m.value("path"), QJsonValue(host));
        // The Chromium family lists permitted callers by origin. Firefox uses another key with the
        // extension's identifier, checked below.
        EXPECT_EQ(m.value("allowed_origins"), QJsonValue(origins));
    }
    EXPECT_EQ(manifest(firefox).value("allowed_extensions"),
              QJsonValue(QJsonArray{QStringLiteral("download@quorvex")}));
    EXPECT_EQ(manifest(firefox).value("path"), QJsonValue(host));
    // The manifest is useless to the browser unless the path in it leads to a program that can be
    // started.
    EXPECT_TRUE(QFileInfo(host).isExecutable());

    // Another program's file of that name stays as it is, whatever is asked.
    QFile foreign(chrome);
    // Overwrites one of the three manifests with the entry of a different host. Ownership is
    // decided by the content, since the file name is the same.
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly | QIODevice::Truncate));
    foreign.write(R"({"name":"org.other.host","path":"/usr/bin/other"})");
    foreign.close();
    r = ctl({"browser", "install"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("不是本程序的清单"))) << r.errors.toStdString();
    // The foreign file makes the status 1, but the program's own two manifests are still removed;
    // one obstacle does not stop the rest.
    r = ctl({"browser", "install", "--uninstall"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(QFile::exists(chromium));
    EXPECT_FALSE(QFile::exists(firefox));
    EXPECT_EQ(manifest(chrome).value("name"), QJsonValue(QStringLiteral("org.other.host")));

    // A profile of its own: only there.
    const QString profile = test::homeDir() + QStringLiteral("/profile");
    // Naming a profile replaces the usual places, so the chromium manifest removed above must not
    // come back.
    r = ctl({"browser", "install", "--user-data-dir", profile});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(manifest(profile + QStringLiteral("/NativeMessagingHosts") + name).value("allowed_origins"),
              QJsonValue(origins));
    EXPECT_FALSE(QFile::exists(chromium));
    // Uninstalling needs the same folder again; without it the usual places would be searched.
    EXPECT_EQ(ctl({"browser", "install", "--uninstall", "--user-data-dir", profile}).status, 0);
    EXPECT_FALSE(QFile::exists(profile + QStringLiteral("/NativeMessagingHosts") + name));
    EXPECT_EQ(ctl({"browser", "install", "--uninstall", "--user-data-dir", profile}).status, 0) << "nothing to remove";
}

TEST(QuorvexctlTest, ParallelHandoversRacingTheWindowsTakesLoseNoLinkAndRepeatNone)
{
    store::Database db;
    // This process stays connected to the database throughout, as an open window does, while 24
    // other processes write to it.
    test::openDatabase(db);
    desktop::InstanceChannel window;
    ASSERT_EQ(window.claim(windowChannel(), {}), desktop::InstanceChannel::Claim::Listening);
    DownloadList list;
    int taken = 0;
    int takes = 0;
    // Moves everything in the transition table into the list and counts it. The count of records
    // and the size of the list are kept apart, so a row taken twice or lost between the two would
    // show.
    const auto take = [&] {
        const auto result = store::takeTransitionList(db, list);
        ASSERT_TRUE(result) << db.lastError().text().toStdString();
        taken += result->records;
        ++takes;
    };
    // Runs when a handover announces itself, inside the event loop of the awaited process.
    window.setHandler([&](const desktop::WindowRequest& r) {
        if (r.takeHandover)
            take();
    });

    // Besides each notice, the window takes again whenever it is idle: many takes, each racing the writers.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] { take(); });
    // An interval of zero fires on each turn of the event loop, which makes a take likely at any
    // moment of a writer's work.
    again.start(0);

    // 24 processes with 25 links each make 600 records.
    constexpr int processes = 24;
    constexpr int linksEach = 25;
    std::vector<std::unique_ptr<QProcess>> handovers;
    for (int p = 0; p < processes; ++p) {
        QByteArray links;
        for (int i = 0; i < linksEach; ++i)
            links += link(QStringLiteral("http://h/%1/%2.zip").arg(p).arg(i), QStringLiteral("n%1").arg(i), {});
        // All are started before the first is awaited, so that they write at the same time.
        handovers.push_back(start({"handover", "--file", "-"}, links));
    }
    for (auto& p : handovers) {
        // While one process is awaited the loop also serves the channel and the timer, and thereby
        // the other handovers.
        const Result r = awaited(*p);
        EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    }
    // The order matters: the timer stops, notices that have arrived are handled, and one last take
    // fetches what came in after the previous one. Only then are the totals final.
    again.stop();
    letPendingEventsRun();
    take();

    // More takes than processes means that taking and writing really overlapped, so the test did
    // not pass merely because everything was collected at the end.
    EXPECT_GT(takes, processes) << "the window took while others handed over";
    EXPECT_EQ(taken, processes * linksEach) << "each record taken exactly once";
    EXPECT_EQ(list.count(), processes * linksEach);
    EXPECT_EQ(list.counts().checked, processes * linksEach);
    // Nothing may remain in the table: each row was moved, not copied.
    EXPECT_TRUE(test::fieldValues(store::tables::transition, 1).isEmpty());
}

// Another program holding the database file locked: each command waits the busy time, then fails
// saying why; once the lock is gone it works, and nothing written before is lost.
TEST(QuorvexctlTest, ALockedDatabaseFailsSayingWhyAndLosesNothing)
{
    const QString old = QStringLiteral("http://h/old.zip");
    const QString added = QStringLiteral("http://h/new.zip");
    // Stored before the lock, so the test can see that a failed command harms no earlier data.
    ASSERT_EQ(ctl({"handover", old}).status, 0);
    QProcess holder;
    // A helper process holds the lock, because it has to come from another process, as it would
    // from another program.
    holder.start(QStringLiteral(STORE_CHILD), {QStringLiteral("hold-lock"), settings::defaultProductFolder()});
    holder.write(settings::read(keys::databasePassword).toUtf8() + '\n');
    // The helper reports when it has the lock. Starting the commands earlier would let them slip
    // in first.
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine(), "locked\n");

    // One command that writes and one that only reads. Both need the database and both must give
    // the cause in the system's words, not an empty result.
    for (const QStringList& args : {QStringList{"handover", added}, QStringList{"list", "transition"}}) {
        const Result r = ctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("无法打开数据库")) && r.errors.contains("database is locked"))
            << r.errors.toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }

    // The end of its input tells the helper to let go. The next command may start only after it
    // has ended.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(ctl({"handover", added}).status, 0);
    const Result listed = ctl({"list", "transition"});
    EXPECT_EQ(listed.status, 0);
    // Two rows: the refused handover left nothing behind, and its repetition added the link once.
    ASSERT_EQ(listed.lines.size(), 2);
    EXPECT_EQ(listed.lines[0].split(u'\t').value(2), old);
    EXPECT_EQ(listed.lines[1].split(u'\t').value(2), added);
}

// A disk that fills up during the transfer: the item fails, the file it was to replace stays as
// it was, and the user is told why. A large file is written on a thread of its own; its failure
// reads the same.
TEST(QuorvexctlTest, AFullDiskFailsTheItemKeepsTheOldFileAndSaysWhy)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // No file of the run may grow beyond 100 KB; the write that would fails as on a full disk.
    const auto fileLimit = [] {
        // Without this the kernel would kill the process at the limit. Ignored signals stay
        // ignored across exec, so the write returns an error that the program has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The hard limit is lowered too, so an ordinary user's process cannot raise it again.
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    // Both sizes exceed the limit of 100,000 bytes. The second is large enough for the separate
    // writing thread, whose error has to find its way back to the item.
    for (const qint64 size : {qint64(400000), qint64(5 * 1024 * 1024)}) {
        ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), test::patternBytes(size)));
        const QString target = saveFolder() + QStringLiteral("/big.bin");
        ASSERT_TRUE(test::writeFile(target, "the old file"));

        // With overwrite the old file is the one to be replaced, so it is at risk if the new one
        // is moved there before it is complete.
        const Result r = finished(*start({"run", "--links", "-", "--folder", saveFolder(), "--clash", "overwrite"},
                                         link(nginx.url("/big.bin"), "big", "bin"),
                                         QProcessEnvironment::systemEnvironment(), fileLimit));
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_TRUE(r.lines.value(0).startsWith(QStringLiteral("1\t无法下载\t"))) << r.lines.join(u'\n').toStdString();
        // 23 is curl's code for a failed write. The system's own text for the error follows, so
        // the user learns of the size limit and not just that writing failed.
        EXPECT_TRUE(
            r.errors.contains(QStringLiteral("1\t出错信息：23:") + qt_error_string(EFBIG) + QStringLiteral("/file")))
            << r.errors.toStdString();
        EXPECT_EQ(test::readFile(target), "the old file") << size;
        EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), QStringList{"big.bin"}) << "no temporary file stays";
    }
}

namespace {
// The number that Linux systems commonly give to the user without rights.
constexpr uid_t nobody = 65534;

void becomeNobody()
{
    // The groups go first and the user last: after the change of user the process no longer has
    // the right to change its groups. If a step fails the child ends at once, since running on as
    // root would falsify the test.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        ::_exit(126);
}

// Whether a child of this process can give up root for an unprivileged user.
bool canBecomeNobody()
{
    // Tried in a child, because giving up root cannot be undone and this process still needs it.
    // In some containers the user does not exist or the change is forbidden.
    const pid_t child = ::fork();
    if (child == 0) {
        becomeNobody();
        ::_exit(0);
    }
    int status = 0;
    // Each step must have worked: the fork, the wait, and a normal end with 0. The child ends with
    // 126 when it could not change its user.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

// A save folder the user may not write into fails the item, saying why, and leaves nothing there.
// Root writes where the permission bits say no: run as root, the run goes as an unprivileged user.
TEST(QuorvexctlTest, AReadOnlySaveFolderFailsTheItemSayingWhy)
{
    const bool root = ::geteuid() == 0;
    // The skip applies to root alone. An ordinary user is stopped by the permission bits without
    // any change.
    if (root && !canBecomeNobody())
        GTEST_SKIP() << "root, and no unprivileged user to run as";
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "a"));
    ASSERT_TRUE(QDir().mkpath(saveFolder()));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The command running as another user still has to reach settings and database, so the home
    // folder is opened for reading and entering.
    ASSERT_TRUE(QFile::setPermissions(test::homeDir(), readable | QFileDevice::WriteOwner));
    // Set after the folder was made, and without the owner's write bit, so the owner is refused as
    // well.
    ASSERT_TRUE(QFile::setPermissions(saveFolder(), readable));

    const Result r =
        finished(*start({"run", "--links", "-", "--folder", saveFolder()}, link(nginx.url("/a.zip"), "a", "zip"),
                        QProcessEnvironment::systemEnvironment(), root ? ChildSetup(becomeNobody) : ChildSetup()));
    // Write permission is restored before the checks, so the folder can be removed afterwards
    // whatever they find.
    QFile::setPermissions(saveFolder(), readable | QFileDevice::WriteOwner);
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.value(0).startsWith(QStringLiteral("1\t无法下载\t"))) << r.lines.join(u'\n').toStdString();
    // The system's own words, in the language quorvexctl speaks them.
    static const QRegularExpression denied(QStringLiteral("^1\t出错信息：%1\\D.*$").arg(EACCES),
                                           QRegularExpression::MultilineOption);
    EXPECT_TRUE(denied.match(r.errors).hasMatch()) << r.errors.toStdString();
    EXPECT_TRUE(QDir(saveFolder()).isEmpty());
}

// Servers that end a body early, by a reset or a close, or announce more than they send, fail the
// item: nothing is placed, no temporary file stays. A server that sends more than it announced
// gives the announced bytes, and its excess is not taken for the answer to the next request.
TEST(QuorvexctlTest, ResetsAndLengthsThatLie)
{
    const QByteArray body = test::patternBytes(3000);
    const QByteArray announced = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n";
    // Each case is a script for the server: the pieces it sends and what it does with the
    // connection afterwards.
    const struct {
        const char* name;
        QList<QByteArray> parts;
        test::ScriptedServer::Then then;
        // In curl's numbering 56 is a failure while receiving and 18 a file shorter than
        // announced. A body without a length ends when the connection closes, so only the reset
        // shows that it was cut off.
        const char* why;  // the curl code that fails the item; none when it is placed
    } cases[] = {
        {"reset in the body", {announced, body.left(1000)}, test::ScriptedServer::Then::Reset, "56:"},
        {"reset in a body of no length",
         {"HTTP/1.1 200 OK\r\n\r\n", body.left(1000)},
         test::ScriptedServer::Then::Reset,
         "56:"},
        {"shorter than announced", {announced, body.left(1000)}, test::ScriptedServer::Then::Close, "18:"},
        {"longer than announced",
         {announced, body + "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nexcess"},
         test::ScriptedServer::Then::Stall,
         nullptr},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        test::ScriptedServer server(c.parts, c.then);
        // Two links to one server: in the last case leftover bytes after the first body look like
        // the start of another reply, and the second link would receive them if the connection
        // were used again.
        auto p = start({"run", "--links", "-", "--folder", saveFolder()},
                       link(server.url("/a.bin"), "a", "bin") + link(server.url("/b.bin"), "b", "bin"));
        EXPECT_TRUE(within(60s, [&] { return p->state() == QProcess::NotRunning; })) << c.name;
        const Result r = finished(*p);
        ASSERT_EQ(r.lines.size(), 3) << c.name << ": " << r.lines.join(u'\n').toStdString();
        // A null reason marks the case that must succeed.
        if (!c.why) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.errors.toStdString();
            EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files), (QStringList{"a.bin", "b.bin"})) << c.name;
            // The file has exactly the announced 3000 bytes; the excess is not appended.
            EXPECT_EQ(test::readFile(saveFolder() + "/a.bin"), body) << c.name;
            EXPECT_EQ(test::readFile(saveFolder() + "/b.bin"), body) << c.name;
        } else {
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("1\t无法下载\t"))) << c.name;
            EXPECT_TRUE(r.lines[1].startsWith(QStringLiteral("2\t无法下载\t"))) << c.name;
            // The second item is checked, which shows that the first failure neither ended the run
            // nor was reported in its place.
            EXPECT_TRUE(r.errors.contains(QStringLiteral("2\t出错信息：") + QLatin1String(c.why)))
                << c.name << ": " << r.errors.toStdString();
            EXPECT_TRUE(QDir(saveFolder()).entryList(QDir::Files).isEmpty()) << c.name;
        }
    }
}

// A large file over several connections is placed whole, and nothing of it is left behind.
TEST(QuorvexctlTest, RunFetchesALargeFileInSegments)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // The extra 17 bytes make the size indivisible by the four segments, so one of them is shorter
    // or longer than the others.
    QByteArray body(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A byte depends on its position in more than its lowest bits, so a segment written to the
    // wrong place changes the hash.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 7919) >> 8 ^ i);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    QFile links(test::homeDir() + QStringLiteral("/links.txt"));
    ASSERT_TRUE(links.open(QIODevice::WriteOnly));
    links.write(link(nginx.url("/big.bin"), QStringLiteral("big"), QStringLiteral("bin")));
    links.close();

    // Asks for four connections at most. What the test checks is the result, not how many were
    // used.
    const Result r = ctl({"run", "--links", links.fileName(), "--folder", saveFolder(), "--segments", "4"});

    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    QFile placed(saveFolder() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly)) << QDir(saveFolder()).entryList().join(' ').toStdString();
    // Hashes are compared so that a failure prints 32 bytes and not five megabytes.
    EXPECT_EQ(QCryptographicHash::hash(placed.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_TRUE(temporaryFiles(saveFolder()).isEmpty());
}

// -j, --per-site and --segments: items go at once, each line printed as its item ends and the
// summary last; counts out of range are refused.
TEST(QuorvexctlTest, RunsSeveralItemsAtOnce)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // At the server's limited rate this file takes over two seconds, while the five small ones are
    // there almost at once.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.zip"), QByteArray(40000, 's')));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("fast.zip"), "fast"));
    QByteArray input = link(nginx.url("/slow/slow.zip"), QStringLiteral("slow"), QStringLiteral("zip"));
    for (int i = 1; i <= 5; ++i)
        input += link(nginx.url("/fast.zip?%1").arg(i), QString::number(i), QStringLiteral("zip"));
    QFile links(test::homeDir() + QStringLiteral("/links.txt"));
    ASSERT_TRUE(links.open(QIODevice::WriteOnly));
    links.write(input);
    links.close();

    // Two connections are allowed to the one site. The slow file takes one for its whole time and
    // the small ones pass through the other.
    const Result r = ctl({"run", "--links", links.fileName(), "--folder", saveFolder(), "-j", "4", "--per-site", "2",
                          "--segments", "1"});
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 7) << r.lines.join(u'\n').toStdString();
    // The line in sixth place is the item listed first: the output follows the order of
    // completion.
    EXPECT_TRUE(r.lines[5].startsWith(QStringLiteral("1\t已经下载\t"))) << "the slow first item ends last";
    EXPECT_EQ(r.lines[6], QStringLiteral("总计 summary\t已经下载 6\t无法下载 0\t没有下载 0"));
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files).size(), 6);
    EXPECT_TRUE(temporaryFiles(saveFolder()).isEmpty());

    // The ends of the ranges for both counts, a word instead of a number and a missing value. The
    // link file is fine, so only these options can be the reason.
    for (const QStringList& bad : {QStringList{"-j", "0"}, QStringList{"-j", "33"}, QStringList{"--per-site", "17"},
                                   QStringList{"--per-site", "-1"}, QStringList{"--segments", "x"}, QStringList{"-j"}}) {
        const Result refused = ctl(QStringList{"run", "--links", links.fileName()} + bad);
        EXPECT_EQ(refused.status, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(refused.lines.isEmpty()) << bad.join(' ').toStdString();
    }
}

TEST(QuorvexctlTest, SpeedLimitAndTimedStartOptions)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    const QByteArray links = link(nginx.url("/x.zip"), "x", "zip");
    // Rates with and without a unit, in capital or small letters, and periods that cross midnight
    // or begin and end at the same time. Zero with hours given is accepted as well.
    const QStringList good[] = {
        {"--limit-rate", "500K", "--limit-hours", "22:00-06:00"}, {"--limit-rate", "1048576"},
        {"--limit-rate", "2m", "--limit-hours", "07:00-07:00"},   {"--limit-rate", "0"},  // no limit, as in the window
        {"--limit-rate", "0K", "--limit-hours", "09:00-18:00"},
    };
    for (const QStringList& options : good) {
        // The file must come from this pass, as its existence is what shows that the options were
        // accepted.
        QDir(saveFolder()).removeRecursively();
        const Result r = ctl(QStringList{"run", "--links", "-", "--folder", saveFolder()} + options, links);
        EXPECT_EQ(r.status, 0) << options.join(' ').toStdString() << r.errors.toStdString();
        EXPECT_TRUE(QFile::exists(saveFolder() + "/x.zip")) << options.join(' ').toStdString();
    }

    // The first case of each kind compares the whole message, in both languages and with the
    // refused value. The others only need its beginning.
    const struct {
        QStringList options;
        QString message;
    } bad[] = {
        {{"--limit-rate", "5X"},
         "--limit-rate 须为每秒字节数，可带 K 或 M，如 500K、1M needs bytes a second, K or M allowed: 5X"},
        {{"--limit-rate", "1.5M"}, "--limit-rate 须为每秒字节数"},
        {{"--limit-rate"}, "--limit-rate 须为每秒字节数"},
        {{"--limit-rate", "1M", "--limit-hours", "09:00"},
         "--limit-hours 须为 时:分-时:分，如 09:00-18:00 needs HH:MM-HH:MM: 09:00"},
        {{"--limit-rate", "1M", "--limit-hours", "09:00-24:00"}, "--limit-hours 须为 时:分-时:分"},
        {{"--limit-hours", "09:00-18:00"}, "--limit-hours 须与 --limit-rate 一起 needs --limit-rate"},
        {{"--at", "7"}, "--at 须为 时:分，如 23:30 needs HH:MM: 7"},
        {{"--at", "23:61"}, "--at 须为 时:分"},
    };
    for (const auto& c : bad) {
        // Cleared so that the missing file below proves that nothing was fetched.
        QDir(saveFolder()).removeRecursively();
        const Result r = ctl(QStringList{"run", "--links", "-", "--folder", saveFolder()} + c.options, links);
        EXPECT_EQ(r.status, 2) << c.options.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(c.message)) << r.errors.toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << c.options.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(saveFolder() + "/x.zip")) << c.options.join(' ').toStdString();
    }
}

// --at waits for its time of day, says so once, and a SIGTERM or Ctrl-C meanwhile ends it cleanly.
TEST(QuorvexctlTest, ATimedStartWaitsAndASignalEndsTheWait)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    // Two minutes back and without seconds, so the time has already passed today and the next one
    // is tomorrow. The run therefore cannot begin while the test is going on.
    const QString at = QTime::currentTime().addSecs(-120).toString("HH:mm");  // nearly a day away
    for (const int signal : {SIGTERM, SIGINT}) {
        QDir(saveFolder()).removeRecursively();
        const auto p =
            start({"run", "--links", "-", "--folder", saveFolder(), "--at", at}, link(nginx.url("/x.zip"), "x", "zip"));
        QString errors;
        // Connected after the start without loss: the signal is delivered only when this process's
        // event loop turns, which first happens in the wait below.
        QObject::connect(p.get(), &QProcess::readyReadStandardError,
                         [&] { errors += QString::fromUtf8(p->readAllStandardError()); });
        EXPECT_TRUE(within(20s, [&] { return errors.contains(u'\n'); }));
        // Equality, not just containment: the announcement appears once and nothing else with it.
        EXPECT_EQ(errors, QStringLiteral("将于 %1 开始下载 waiting until %1\n").arg(at));
        ::kill(p->processId(), signal);
        EXPECT_TRUE(within(20s, [&] { return p->state() == QProcess::NotRunning; }));
        errors += QString::fromUtf8(p->readAllStandardError());
        // The signals are handled; a process that died from one would count as crashed and have no
        // code of its own.
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p->exitCode(), 1) << signal;
        EXPECT_TRUE(errors.endsWith(QStringLiteral("定时开始已取消 cancelled before the start\n")))
            << errors.toStdString();
        // No item was begun, so there is neither an item line nor a summary.
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFile::exists(saveFolder() + "/x.zip"));
    }
}

// --at counts the hours as the local clock does: on the night summer time begins, a start that the
// clock's hands put an hour away may be seconds away. The zone here is the test's own, and its summer
// time begins in three seconds, a second before the clock reads a whole minute.
TEST(QuorvexctlTest, ATimedStartOnTheNightSummerTimeBegins)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "x"));
    // Winter time is UTC; summer time is nearly an hour ahead of it.
    const qint64 change = QDateTime::currentSecsSinceEpoch() + 3;
    // Rounded down to a whole minute, because --at takes no seconds. If the change comes at
    // 10:00:20, an hour later is 11:00:20 and the reading is 11:00:00.
    const qint64 reading = (change + 3600) / 60 * 60;  // what the clock reads then, in summer time
    // The size of the jump. In the example 11:00:00 less one second less 10:00:20 is 59 minutes 39
    // seconds, so the clock goes from 10:00:20 to 10:59:59 and shows 11:00 a second later.
    const qint64 ahead = reading - 1 - change;
    const QDateTime day = QDateTime::fromSecsSinceEpoch(change, Qt::UTC);
    // A plain number in such a rule counts days from 0 and includes a leap day, while dayOfYear()
    // starts at 1.
    const int begins = day.date().dayOfYear() - 1;  // counted from 0, as the rule counts
    // A POSIX time zone: the name and offset of winter time, the name and offset of summer time,
    // then the start and end of summer. Offsets count westwards, hence the minus for a clock that
    // is ahead. The example gives QDT-0:59:39. The end lies about half a year away, so it cannot
    // interfere.
    const QString rule = QStringLiteral("QST0QDT-%1:%2:%3,%4/%5,%6/0")
                             .arg(ahead / 3600)
                             .arg(ahead / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ahead % 60, 2, 10, QLatin1Char('0'))
                             .arg(begins)
                             .arg(day.time().toString(QStringLiteral("HH:mm:ss")))
                             .arg((begins + 180) % 365);
    // The hour the hands will show, 11:00 in the example, though only about four seconds remain.
    const QString at = QDateTime::fromSecsSinceEpoch(reading, Qt::UTC).toString(QStringLiteral("HH:mm"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the command alone; this process keeps its own zone.
    environment.insert(QStringLiteral("TZ"), rule);

    const auto p = start({"run", "--links", "-", "--folder", saveFolder(), "--at", at},
                         link(nginx.url("/x.zip"), "x", "zip"), environment);
    // A start worked out from the hands of the clock would wait almost an hour and miss these 20
    // seconds.
    EXPECT_TRUE(within(20s, [&] { return p->state() == QProcess::NotRunning; }))
        << rule.toStdString() << " --at " << at.toStdString() << ": still waiting";
    // Ends a run that is still waiting, so that finished() does not wait another minute for it. A
    // process that has ended is not affected.
    p->kill();
    const Result r = finished(*p);
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.startsWith(QStringLiteral("将于 %1 开始下载 waiting until %1\n").arg(at)))
        << r.errors.toStdString();
    EXPECT_TRUE(QFile::exists(saveFolder() + "/x.zip"));
}

// A low soft limit of open files rises to the hard one at start. Where the hard limit is low too,
// a run that meets it says so once and goes on with fewer connections: every item comes in whole.
TEST(QuorvexctlTest, ARunWithFewFileDescriptorsGoesOnWithFewerConnections)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // With a hard limit of 256 or less the raised limit could not be told from the lowered one.
    ASSERT_GT(limit.rlim_max, rlim_t(256));
    {
        // The distant start time keeps the process waiting after its startup, so its limits can be
        // read while it lives. The address is not contacted.
        const auto waiting = start({"run", "--links", "-", "--folder", saveFolder(), "--at",
                                    QTime::currentTime().addSecs(-120).toString("HH:mm")},
                                   link("http://127.0.0.1:1/x.zip", "x", "zip"),
                                   QProcessEnvironment::systemEnvironment(), [hard = limit.rlim_max] {
                                       const rlimit low{256, hard};
                                       ::setrlimit(RLIMIT_NOFILE, &low);
                                   });
        QString errors;
        QObject::connect(waiting.get(), &QProcess::readyReadStandardError,
                         [&] { errors += QString::fromUtf8(waiting->readAllStandardError()); });
        EXPECT_TRUE(within(20s, [&] { return errors.contains(u'\n'); })) << "the wait began";
        // Read when the waiting message has appeared, since the program raises its limit at its
        // start and must have got that far.
        const test::OpenFileLimits limits = test::openFileLimitsOf(waiting->processId());
        // Both checks are needed: the soft limit has left the lowered value, and it has gone all
        // the way to the hard one.
        EXPECT_NE(limits.soft, "256");
        EXPECT_EQ(limits.soft, limits.hard);
        ::kill(waiting->processId(), SIGTERM);
        finished(*waiting);
    }

#if defined(__SANITIZE_ADDRESS__)
    // UBSan tells a live object by a pipe it opens, which it cannot with every descriptor taken, and
    // then calls the program's first write to standard error a fault. The run in the test's own
    // process (ParallelRunTest) shows the same under the sanitizers.
    GTEST_SKIP() << "a sanitized program cannot run out of descriptors";
#endif

    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    QByteArray links;
    QList<QByteArray> bodies;
    for (int i = 1; i <= 4; ++i) {
        // The sizes differ by a few bytes, so files that were mixed up would not compare equal.
        bodies << test::patternBytes(8 * 1024 * 1024 + i);
        const QString name = QStringLiteral("f%1").arg(i);
        ASSERT_TRUE(nginx.addFile(name + ".bin", bodies.last()));
        links += link(nginx.url("/" + name + ".bin"), name, "bin");
    }
    // Some 20 descriptors go to the program itself, four to the files: a few for connections.
    const Result r = finished(
        *start({"run", "--links", "-", "--folder", saveFolder(), "-j", "4", "--segments", "16", "--per-site", "16"},
               links, QProcessEnvironment::systemEnvironment(), [] {
                   // Both limits are 32, so this time raising the soft one gains nothing.
                   const rlimit few{32, 32};
                   ::setrlimit(RLIMIT_NOFILE, &few);
               }));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    EXPECT_EQ(r.lines.value(4), QStringLiteral("总计 summary\t已经下载 4\t无法下载 0\t没有下载 0"));
    // The shortage will be met again and again during the run, but the message may appear a single
    // time.
    EXPECT_EQ(r.errors.count(QStringLiteral("打开的文件太多，已减少同时连接\n")), 1) << r.errors.toStdString();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(test::readFile(saveFolder() + QStringLiteral("/f%1.bin").arg(i)), bodies[i - 1]) << i;
    }
}

// quorvexctl rpc against a remote control running in another process, with the secret the window
// would make at its first use.
TEST(QuorvexctlTest, RpcCallsTheRemoteControlWithTheKeptSecret)
{
    QProcess host;
    host.setProgram(QStringLiteral(RPC_HOST));
    // Port 0 lets the system choose a free one, which the host prints in its first line.
    host.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    host.start();
    ASSERT_TRUE(host.waitForStarted());
    // Also ends when the host has died, so a failed start does not use up the ten seconds.
    ASSERT_TRUE(within(10s, [&] { return host.canReadLine() || host.state() == QProcess::NotRunning; }));
    // The line is a word, a space and the port number.
    const QString port = QString::fromLatin1(host.readLine()).trimmed().section(QLatin1Char(' '), 1);
    ASSERT_FALSE(port.isEmpty()) << host.readAllStandardError().toStdString();
    const QStringList at{QStringLiteral("--port"), port};

    // Run while this process waits in its own loop: quorvexctl reads the secret from the database.
    const auto call = [&](QStringList args) {
        auto p = start(args << at);
        return awaited(*p);
    };
    // No secret is given on the command line; success shows that the one kept in the database was
    // found and accepted.
    Result r = call({"rpc", "addUri", R"([["http://a.example/报告.pdf"],{"header":["Cookie: a=1"]}])"});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // The answer is a bare JSON string, while QJsonDocument reads only arrays and objects at the
    // top, so it is wrapped in brackets first.
    const QString gid = QJsonDocument::fromJson("[" + r.output + "]").array()[0].toString();
    EXPECT_EQ(gid.size(), 16) << r.output.toStdString();

    // The method works with the aria2 prefix as well as without it, as the call before this one
    // showed.
    r = call({"rpc", "aria2.tellStatus", QStringLiteral("[\"%1\",[\"status\",\"gid\"]]").arg(gid)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(r.output).object().value("status").toString(), "waiting");
    // The second of the two calls fails inside the batch. The batch itself succeeds, so the status
    // stays 0 and the error is one of its results.
    r = call({"rpc", "system.multicall",
              R"([[{"methodName":"getVersion"},{"methodName":"tellStatus","params":["ffff"]}]])"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(r.output).array()[1].toObject().value("code").toInt(), 1);

    // Status 1 is for an answer that refuses the call, status 2 for a call that could not be made:
    // parameters that are no array, or no method.
    const struct {
        QStringList args;
        int status;
        const char* says;
    } refusals[] = {
        {{"rpc", "getVersion", "--secret", "wrong"}, 1, "Unauthorized"},
        {{"rpc", "tellStatus", R"(["0000000000000000"])"}, 1, "is not found"},
        {{"rpc", "getVersion", "{}"}, 2, "JSON"},
        {{"rpc"}, 2, "no method"},
    };
    for (const auto& c : refusals) {
        r = call(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(c.says))) << r.errors.toStdString();
    }
    // Nothing listens on a port that is free. This counts as 2, since no answer came at all.
    r = ctl({"rpc", "getVersion", "--port", QString::number(test::freeLocalPort())});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains("cannot reach the remote control")) << r.errors.toStdString();

    // The host ends itself on the remote command, so the test need not kill it, and its exit code
    // shows that it ended properly.
    EXPECT_EQ(call({"rpc", "shutdown"}).status, 0);
    EXPECT_TRUE(within(10s, [&] { return host.state() == QProcess::NotRunning; }));
    EXPECT_EQ(host.exitCode(), 0);
}

// A night's run keeps every item's end in its report, the cause of each as made for real, so that
// the failed ones alone can be run again from it.
TEST(QuorvexctlTest, ARunsReportKeepsEachItemsCauseAndItsFailedOnesRunAgain)
{
    using test::NginxServer;
    NginxServer nginx(NginxServer::Tls::On);
    ASSERT_TRUE(nginx.isRunning());
    // Seven files of 1000 bytes; several are fetched by more than one path, so that a redirect, a
    // slow transfer or a server-given name can be compared with a plain one.
    const QString placedNames[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (const QString& name : placedNames)
        ASSERT_TRUE(nginx.addFile(name + QStringLiteral(".bin"), name.toUtf8().repeated(1000)));
    // The first answer breaks off after part of the file; the retry for the rest finds the address expired.
    test::ScriptedServer signedPeer({});
    // The ETag lets the rest be asked for later. 40 of 100 bytes arrive, the single retry meets
    // 403, and the item ends as expired with two attempts.
    signedPeer.answerInTurn({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nETag: \"v1\"\r\n\r\n" + QByteArray(40, 'x'),
                             "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"});
    QTcpServer closed;
    // Listening and closing again yields a port on which nothing answers, so a connection to it is
    // refused at once.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    ASSERT_TRUE(QDir().mkpath(saveFolder()));
    // The item named there would be saved to this path. With the skip policy it is left alone and
    // reported as skipped, not as failed.
    ASSERT_TRUE(test::writeFile(saveFolder() + QStringLiteral("/there.bin"), "mine"));

    // One item for each way to end. The names must be unique, since the report is searched by
    // them. Refused covers a denied request, a closed port and a redirect to another protocol.
    const struct {
        QString url, name;
        QString cause;  // in the report
    } items[] = {
        {nginx.url("/a.bin"), "a", "none"},
        {nginx.url("/b.bin"), "b", "none"},
        {nginx.url("/c.bin"), "c", "none"},
        {nginx.url("/d.bin"), "d", "none"},
        {nginx.url("/redirect/e.bin"), "e", "none"},
        {nginx.url("/f.bin"), "there", "skipped"},
        {nginx.url("/status/404"), "gone", "not-found"},
        {nginx.url("/missing.bin"), "missing", "not-found"},
        {nginx.url("/status/403"), "forbidden", "refused"},
        {nginx.url("/status/403?Expires=1700000000&Signature=abc"), "signed-refused", "refused"},
        {QStringLiteral("http://127.0.0.1:%1/x.bin").arg(closedPort), "closed", "refused"},
        {nginx.url("/status/500"), "broken", "server-error"},
        {nginx.httpsUrl("/g.bin", NginxServer::Certificate::Expired), "old-certificate", "certificate"},
        {QStringLiteral("http://no-such-host.invalid/x.bin"), "nowhere", "no-host"},
        {signedPeer.url("/big.bin?Expires=1700000000&OSSAccessKeyId=k&Signature=abc"), "expired", "expired"},
        {nginx.url("/g.bin"), "g", "none"},
        {nginx.url("/slow/a.bin"), "slow", "none"},
        {nginx.url("/named/b.bin"), "named", "none"},
        {nginx.url("/status/own404/c.bin"), "own-page", "not-found"},
        {nginx.url("/to?to=ftp://127.0.0.1:1/x.bin"), "to-ftp", "refused"},
    };
    QByteArray links;
    for (const auto& item : items)
        links += link(item.url, item.name, "bin");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_RETRY_FIRST_WAIT_MS"), QStringLiteral("10"));
    // Kept as a list because the second run must use the same options, with other links.
    const QStringList run{"run", "--links", "-", "--folder", saveFolder(), "--clash", "skip", "-j", "4", "--retry", "1"};
    // The scripted peer answers from this process, so the run has to be awaited.
    const Result first = awaited(*start(run, links, environment));
    EXPECT_EQ(first.status, 1) << first.errors.toStdString();
    // A report that could not be stored would be mentioned on standard error and would make the
    // checks below misleading.
    EXPECT_FALSE(first.errors.contains(QStringLiteral("下载报告"))) << first.errors.toStdString();

    const Result report = ctl({"report", "--json"});
    ASSERT_EQ(report.status, 0) << report.errors.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(report.output).object();
    EXPECT_EQ(json[QStringLiteral("run")].toInt(), 1);
    EXPECT_EQ(json[QStringLiteral("total")].toInt(), int(std::size(items)));
    const QJsonArray rows = json[QStringLiteral("items")].toArray();
    ASSERT_EQ(rows.size(), qsizetype(std::size(items)));
    // Found by name, so the checks do not depend on the order of the rows, although four items run
    // at once.
    std::map<QString, QJsonObject> byName;
    for (const QJsonValue& row : rows)
        byName[row.toObject()[QStringLiteral("linkName")].toString()] = row.toObject();
    std::map<QString, int> counts;
    int failed = 0;
    for (const auto& item : items) {
        const QJsonObject row = byName[item.name];
        EXPECT_EQ(row[QStringLiteral("cause")].toString(), item.cause) << item.name.toStdString();
        EXPECT_EQ(row[QStringLiteral("url")].toString(), item.url) << item.name.toStdString();
        // Tallies the expected causes, to be compared with the report's own sums further down.
        ++counts[item.cause];
        // Placed and skipped items are not failures, so --failed must leave them out.
        if (item.cause != "none" && item.cause != "skipped")
            ++failed;
    }
    const QJsonObject placed = byName[QStringLiteral("a")];
    EXPECT_EQ(placed[QStringLiteral("state")].toString(), itemtexts::stateDownloaded);
    EXPECT_EQ(placed[QStringLiteral("bytes")].toInt(), 1000);
    // A plain success takes one attempt even though a retry was allowed.
    EXPECT_EQ(placed[QStringLiteral("attempts")].toInt(), 1);
    EXPECT_EQ(placed[QStringLiteral("target")].toString(), saveFolder() + QStringLiteral("/a.bin"));
    const QJsonObject expired = byName[QStringLiteral("expired")];
    EXPECT_EQ(expired[QStringLiteral("httpStatus")].toInt(), 403);
    // Both requests count, the broken one and the refused one. The status is that of the last
    // answer.
    EXPECT_EQ(expired[QStringLiteral("attempts")].toInt(), 2);
    EXPECT_EQ(expired[QStringLiteral("causeLabel")].toString(), QStringLiteral("链接已过期"));
    EXPECT_EQ(byName[QStringLiteral("broken")][QStringLiteral("httpStatus")].toInt(), 500);
    for (const QJsonValue& c : json[QStringLiteral("causes")].toArray())
        EXPECT_EQ(c.toObject()[QStringLiteral("count")].toInt(), counts[c.toObject()[QStringLiteral("cause")].toString()])
            << c.toObject()[QStringLiteral("cause")].toString().toStdString();
    // Together with the loop this rules out both a wrong count and a cause that is missing from
    // the report.
    EXPECT_EQ(json[QStringLiteral("causes")].toArray().size(), qsizetype(counts.size()));

    // Only the failed ones, as a links file again: the signed peer now gives the whole file.
    const Result failedOnes = ctl({"report", "--failed", "--json"});
    const QJsonArray again = QJsonDocument::fromJson(failedOnes.output).object()[QStringLiteral("items")].toArray();
    ASSERT_EQ(again.size(), failed);
    // The peer gets new answers: this time the complete file, whose new length does not match the
    // bytes kept before.
    signedPeer.answerInTurn({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile"});
    QByteArray rerun;
    for (const QJsonValue& row : again) {
        // Just the expired link is run again, as the servers of the others would still refuse.
        // Address and name come from the report, which shows that it keeps enough for a new
        // attempt.
        if (row.toObject()[QStringLiteral("cause")].toString() == QLatin1String("expired"))
            rerun += link(row.toObject()[QStringLiteral("url")].toString(),
                          row.toObject()[QStringLiteral("linkName")].toString(), "bin");
    }
    const Result second = awaited(*start(run, rerun, environment));
    EXPECT_EQ(second.status, 0) << second.errors.toStdString();
    const QJsonObject latest = QJsonDocument::fromJson(ctl({"report", "--json"}).output).object();
    // The second run gets its own number and becomes the one shown by default.
    EXPECT_EQ(latest[QStringLiteral("run")].toInt(), 2);
    EXPECT_EQ(latest[QStringLiteral("downloaded")].toInt(), 1);
    EXPECT_EQ(ctl({"report", "--runs"}).lines.size(), 2) << "the first run's report stays";
}

// Each file is checked against the digest its name has in the list before it is placed: one that
// differs is not placed and leaves nothing behind; one the list does not name is not checked; a file
// in segments and one continued from kept bytes are checked whole.
TEST(QuorvexctlTest, ChecksumsFromAFileAreCheckedBeforeEachFileIsPlaced)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // 16 bytes repeated 524,288 times are 8 MiB, large enough to be fetched in segments.
    const QByteArray big = QByteArray("0123456789abcdef").repeated(512 * 1024);  // 8 MiB: in segments
    for (const auto& [name, bytes] : std::initializer_list<std::pair<QString, QByteArray>>{
             {"right.bin", "right"}, {"wrong.bin", "wrong"}, {"other.bin", "other"}, {"big.bin", big}})
        ASSERT_TRUE(nginx.addFile(name, bytes));
    // The expected digests are computed here and not by the program, so both sides would have to
    // be wrong in the same way to agree.
    const auto sha256 = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    };
    const auto md5 = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); };
    // Both common list formats, told apart by file name and digest length. The entries include a
    // digest that does not fit, the star that marks binary mode, and a file that is not part of
    // the run; other.bin has no entry.
    const struct {
        const char* list;
        QByteArray lines;
    } lists[] = {
        {"SHA256SUMS", sha256("right") + "  right.bin\n" + sha256("not it") + " *wrong.bin\n" + sha256(big) +
                           "  big.bin\n" + sha256("abcdefgh") + "  kept.bin\n" + sha256("x") + "  elsewhere.iso\n"},
        {"MD5SUMS", md5("right") + "  right.bin\n" + md5("not it") + "  wrong.bin\n" + md5(big) + "  big.bin\n" +
                        md5("abcdefgh") + "  kept.bin\n"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_RETRY_FIRST_WAIT_MS"), QStringLiteral("10"));
    for (const auto& c : lists) {
        // The first answer breaks off; the retry asks for the rest of the kept bytes.
        test::ScriptedServer breaking({});
        // Four of eight bytes, then the remaining four with the same ETag. The digest in the list
        // is that of all eight, so checking only the second part would fail.
        breaking.answerInTurn({"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nETag: \"k\"\r\n\r\nabcd",
                               "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\nETag: \"k\"\r\n"
                               "Content-Range: bytes 4-7/8\r\n\r\nefgh"});
        const QString list = test::homeDir() + u'/' + QLatin1String(c.list);
        ASSERT_TRUE(test::writeFile(list, c.lines));
        // The order fixes the numbers used below: the file with the wrong digest is item 2.
        const QByteArray links = link(nginx.url("/right.bin"), "right", "bin") + link(nginx.url("/wrong.bin"), "wrong", "bin") +
                                 link(nginx.url("/other.bin"), "other", "bin") + link(nginx.url("/big.bin"), "big", "bin") +
                                 link(breaking.url("/kept.bin"), "kept", "bin");
        const Result r = awaited(*start({"run", "--links", "-", "--folder", saveFolder(), "--checksums", list,
                                         "--segments", "4", "--retry", "1"},
                                        links, environment));
        EXPECT_EQ(r.status, 1) << c.list << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("2\t出错信息：校验和不符"))) << r.errors.toStdString();
        QStringList files = QDir(saveFolder()).entryList(QDir::Files);
        // The listing is compared in code order, whatever order the folder gives.
        files.sort();
        EXPECT_EQ(files, (QStringList{"big.bin", "kept.bin", "other.bin", "right.bin"}))
            << c.list << ": nothing of the file that differs is left, temporary or kept";

        const QJsonObject report = QJsonDocument::fromJson(ctl({"report", "--json"}).output).object();
        const QJsonArray items = report[QStringLiteral("items")].toArray();
        ASSERT_EQ(items.size(), 5);
        // The report puts the kind of digest before its value.
        const QString kind = c.list == QLatin1String("MD5SUMS") ? QStringLiteral("md5=") : QStringLiteral("sha-256=");
        const auto digestOf = [&](const QByteArray& bytes) {
            return kind + QString::fromLatin1(c.list == QLatin1String("MD5SUMS") ? md5(bytes) : sha256(bytes));
        };
        // For the file that differs the report holds the digest of the bytes that came, not the
        // one from the list. The unlisted file has none at all, so its value is null and not an
        // empty text.
        const struct {
            QString cause;
            QJsonValue digest;
        } expected[] = {
            {"none", digestOf("right")}, {"checksum", digestOf("wrong")}, {"none", QJsonValue::Null},
            {"none", digestOf(big)},     {"none", digestOf("abcdefgh")},
        };
        for (int i = 0; i < 5; ++i) {
            const QJsonObject item = items[i].toObject();
            EXPECT_EQ(item[QStringLiteral("cause")].toString(), expected[i].cause) << c.list << ' ' << i;
            EXPECT_EQ(item[QStringLiteral("digest")], expected[i].digest) << c.list << ' ' << i;
        }
        EXPECT_TRUE(items[1].toObject()[QStringLiteral("reason")].toString().startsWith(QStringLiteral("校验和不符")));
        // The second list must start from an empty folder, or its downloads would clash with
        // these.
        QDir(saveFolder()).removeRecursively();
    }

    // A list that cannot be read stops the run before it starts; going on unchecked would hide
    // that nothing was verified.
    const Result missing = ctl({"run", "--links", "-", "--checksums", test::homeDir() + QStringLiteral("/none")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("--checksums"))) << missing.errors.toStdString();
}

// The command given for a run's end runs as its own program with the run's facts in its
// environment, once the run ended by itself; never after a Ctrl-C, never through a shell of ours.
TEST(QuorvexctlTest, OnDoneRunsItsCommandWithTheRunsFactsUnlessTheRunWasStopped)
{
    // The command is split into words and run directly, so a pipe sign would be passed on as a
    // plain argument. The refusal points to sh -c, with which a shell can be asked for.
    const Result refused = ctl({"run", "--links", "-", "--on-done", "echo done | tee x"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("sh -c"))) << refused.errors.toStdString();

    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.bin"), "abc"));
    const QString facts = test::homeDir() + QStringLiteral("/facts.txt");
    // The quotes are the command's: $1 and the variables are the shell's the user asked for.
    const QString command = QStringLiteral("/bin/sh -c 'env | grep ^QUORVEX_ | sort > \"$1\"' sh ") + facts;
    // One link is good and one missing: a run with failures still counts as ended by itself, so
    // the command runs.
    const Result r = awaited(*start({"run", "--links", "-", "--folder", saveFolder(), "--on-done", command},
                                    link(nginx.url("/a.bin"), "a", "bin") + link(nginx.url("/none.bin"), "b", "bin")));
    EXPECT_EQ(r.status, 1) << r.errors.toStdString();
    QFile written(facts);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << r.errors.toStdString();
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The sorted variables: three counts, the path of the report, the run's number and the total.
    ASSERT_EQ(lines.size(), 6) << lines.join(u'|').toStdString();
    // The first 15 characters of the fourth line are the name QUORVEX_REPORT and its equals sign,
    // and the rest is the path. Its value is checked next by opening the file.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"QUORVEX_DOWNLOADED=1", "QUORVEX_FAILED=1", "QUORVEX_NOT_DOWNLOADED=0",
                                            "QUORVEX_REPORT=" + lines[3].mid(15)}));
    EXPECT_EQ(lines.mid(4), (QStringList{"QUORVEX_RUN=1", "QUORVEX_TOTAL=2"}));
    QFile report(lines[3].mid(15));
    // The file must still be there after the command has ended, so that a command which passes it
    // on to another program does not lose it.
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(report.readAll()).object();
    EXPECT_EQ(json[QStringLiteral("run")].toInt(), 1);
    EXPECT_EQ(json[QStringLiteral("items")].toArray().size(), 2);
    EXPECT_EQ(QFileInfo(report).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "the user's alone";
    // Otherwise the last check could not tell this file from one written after the stop.
    ASSERT_TRUE(QFile::remove(facts));

    // Stopped by Ctrl-C while an item waits for its retry: the command does not run.
    test::ScriptedServer busy({"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 600\r\nContent-Length: 0\r\n\r\n"});
    // The first retry announcement is the moment of the interrupt: the run is then certain to be
    // in its wait, and not in a transfer.
    const std::optional<Result> stopped =
        interruptedWhen({"run", "--links", "-", "--folder", saveFolder(), "--retry", "3", "--on-done", command},
                        link(busy.url("/f.bin"), "f", "bin"), QStringLiteral("第 1 次重试"));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 1);
    EXPECT_FALSE(QFile::exists(facts)) << "nothing after a stop";
}

// A signed link stopped halfway keeps its bytes for its file, not for its address: the same address
// expired is reported so; a new address continues from the bytes with a range, and a file changed
// on the server meanwhile starts afresh.
TEST(QuorvexctlTest, ANewAddressForAKeptFileAsksForTheRest)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // 13 characters repeated 40,000 times. The changed content further down has exactly the same
    // length, so the size cannot show that the file is another one.
    const QByteArray first = QByteArray("signed bytes ").repeated(40000);  // 520,000 bytes
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), first));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Stops a run of the address once part of its file has come, as Ctrl-C does.
    const auto stoppedHalfway = [&](const QString& url, const QString& name) {
        // The extra parameter makes the server send slowly, so there is time to stop in the
        // middle.
        auto p = start({"run", "--links", "-", "--folder", saveFolder()}, link(url + "&slow=1", name, "bin"));
        const auto arrived = [&] {
            const QStringList kept = temporaryFiles(saveFolder());
            // Waits for bytes in the temporary file itself and not merely for a request, since the
            // later runs need something to continue from.
            return !kept.isEmpty() && QFileInfo(saveFolder() + u'/' + kept[0]).size() >= 40000;
        };
        EXPECT_TRUE(within(20s, arrived));
        ::kill(p->processId(), SIGINT);
        return awaited(*p);
    };
    // Reads the first and only item of the latest run's report.
    const auto cause = [] {
        return QJsonDocument::fromJson(ctl({"report", "--json"}).output)
            .object()[QStringLiteral("items")]
            .toArray()[0]
            .toObject()[QStringLiteral("cause")]
            .toString();
    };

    EXPECT_EQ(stoppedHalfway(nginx.signedUrl("big.bin", now + 3600), "big").status, 1);
    EXPECT_EQ(cause(), QStringLiteral("stopped"));
    // A time of expiry one minute ago makes the server refuse the address, while the name, and so
    // the target, is the same as before.
    Result r = ctl({"run", "--links", "-", "--folder", saveFolder()}, link(nginx.signedUrl("big.bin", now - 60), "big", "bin"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(cause(), QStringLiteral("expired")) << r.errors.toStdString();
    // The refusal is not the file's fault: deleting the bytes here would force a full download
    // once a new address is at hand.
    EXPECT_EQ(temporaryFiles(saveFolder()).size(), 1u) << "the bytes stay for a new address";

    r = ctl({"run", "--links", "-", "--folder", saveFolder()}, link(nginx.signedUrl("big.bin", now + 7200), "big", "bin"));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    QFile placed(saveFolder() + QStringLiteral("/big.bin"));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.readAll(), first);
    // The server's own log shows how the rest was asked for. It may be written a little later than
    // the reply, so the line is awaited.
    const QStringList ranged = nginx.awaitLines(test::NginxServer::Log::Access, QStringLiteral("206 "), 1);
    ASSERT_EQ(ranged.size(), 1) << nginx.accessLog().toStdString();
    EXPECT_TRUE(ranged[0].contains(QStringLiteral("\"bytes="))) << ranged[0].toStdString();
    // A range that starts at 0 would be a complete download in disguise.
    EXPECT_FALSE(ranged[0].contains(QStringLiteral("\"bytes=0-"))) << "only the rest";
    EXPECT_TRUE(temporaryFiles(saveFolder()).isEmpty());

    // The file changed on the server: its validator differs, and the new address brings it whole.
    EXPECT_EQ(stoppedHalfway(nginx.signedUrl("big.bin", now + 3600), "other").status, 1);
    const QByteArray changed = QByteArray("changed bytes").repeated(40000);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), changed));
    r = ctl({"run", "--links", "-", "--folder", saveFolder()}, link(nginx.signedUrl("big.bin", now + 9000), "other", "bin"));
    EXPECT_EQ(r.status, 0) << r.errors.toStdString();
    QFile other(saveFolder() + QStringLiteral("/other.bin"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // Joined from old and new bytes the file would have the right size but mixed content;
    // comparing all of it rules that out.
    EXPECT_EQ(other.readAll(), changed);
}

// With folders by type on, each file goes into its kind's folder below the save folder, the tree
// below that, and a file already there is met by the clash policy as anywhere.
TEST(QuorvexctlTest, RunSortsFilesIntoFoldersByTypeAboveTheTree)
{
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    for (const char* name : {"a.zip", "b.mp4", "c.xyz"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(name), QByteArray("new ") + name));
    // The folders by type are a setting and not an option, so it is stored before the runs and
    // holds for all of them.
    settings::writeFlag(keys::foldersByType, true);
    // The type MP4 is in capitals: it must find the video folder all the same and keep its
    // spelling in the file name.
    const QByteArray links = link(nginx.url("/a.zip"), "A", "zip") + link(nginx.url("/b.mp4"), "B", "MP4") +
                             link(nginx.url("/c.xyz"), "C", "xyz");
    const QString host = QStringLiteral("/127.0.0.1:%1/").arg(nginx.port());
    // The archive waiting at the target decides the cases: renaming leaves it and takes the next
    // name, overwriting replaces it, and with the tree the new file lies one level deeper and does
    // not meet it.
    const struct {
        QStringList options;
        QStringList targets;  // below the save folder, in order
        QByteArray archive;   // what 压缩包/A.zip (or the tree's one) holds after the run
    } cases[] = {
        {{}, {"/压缩包/A[001].zip", "/视频/B.MP4", "/其他/C.xyz"}, "mine"},
        {{"--clash", "overwrite"}, {"/压缩包/A.zip", "/视频/B.MP4", "/其他/C.xyz"}, "new a.zip"},
        {{"--tree"}, {"/压缩包" + host + "A.zip", "/视频" + host + "B.MP4", "/其他" + host + "C.xyz"}, "new a.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        QDir(saveFolder()).removeRecursively();
        // Prepared anew for each case, because the case before may have replaced the file.
        ASSERT_TRUE(QDir().mkpath(saveFolder() + QStringLiteral("/压缩包")));
        ASSERT_TRUE(test::writeFile(saveFolder() + QStringLiteral("/压缩包/A.zip"), "mine"));
        const Result r = ctl(QStringList{"run", "--links", "-", "--folder", saveFolder()} + c.options, links);
        EXPECT_EQ(r.status, 0) << r.errors.toStdString();
        QStringList targets;
        for (const QString& line : r.lines.mid(0, 3))
            targets << line.section(u'\t', 3).mid(saveFolder().size());
        EXPECT_EQ(targets, c.targets);
        // Where the old file was to stay, the first target is the renamed new file, so it must
        // have the new content although the case names the old one.
        EXPECT_EQ(test::readFile(saveFolder() + c.targets[0]), c.archive == "mine" ? "new a.zip" : c.archive);
        // The file at the original place: untouched after renaming and beside the tree, new after
        // overwriting.
        EXPECT_EQ(test::readFile(saveFolder() + QStringLiteral("/压缩包/A.zip")),
                  c.options.contains("--tree") ? "mine" : c.archive);
    }
    // Runs on what the tree case left, where the waiting archive still has the user's content.
    // Skipping is no failure, so the status is 0.
    const Result skipped = ctl({"run", "--links", "-", "--folder", saveFolder(), "--clash", "skip"}, links);
    EXPECT_EQ(skipped.status, 0) << skipped.errors.toStdString();
    EXPECT_EQ(test::readFile(saveFolder() + QStringLiteral("/压缩包/A.zip")), "mine");
}
