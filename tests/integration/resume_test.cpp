#include "FtpServer.h"
#include "KeptFiles.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RangeServer.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "core/download/Records.h"
#include "core/download/TemporaryFile.h"
#include "core/settings/Settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {

QString saveFolder()
{
    return homeDir() + QStringLiteral("/save");
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Starts `quorvexctl run` over one link named "big" of type "bin", into the save folder.
std::unique_ptr<QProcess> startRun(const QString& url, const QStringList& more = {})
{
    const QString links = homeDir() + QStringLiteral("/links.txt");
    EXPECT_TRUE(writeFile(links, (url + QStringLiteral("\tbig\tbin\n")).toUtf8()));
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(QUORVEXCTL));
    p->setArguments(QStringList{"run", "--links", links, "--folder", saveFolder()} + more);
    p->start();
    EXPECT_TRUE(p->waitForStarted());
    p->closeWriteChannel();
    return p;
}

// Waits in an event loop, so that peers of this process keep answering, until the run ends; its exit status.
int awaited(QProcess& p)
{
    Wait(nullptr).stopWhen([&p] { return p.state() == QProcess::NotRunning; }).timeout(60s).exec();
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int run(const QString& url, const QStringList& more = {})
{
    return awaited(*startRun(url, more));
}

QStringList temporaryFiles()
{
    return QDir(saveFolder()).entryList({QStringLiteral("Down_*.dat")}, QDir::Files);
}

QStringList resumeRecords()
{
    return QDir(temporaryRecordFolder()).entryList({QStringLiteral("*.resume")}, QDir::Files);
}

// A server whose first answer ends after at bytes of the body.
RangeServer::Options cutShort(qint64 at, RangeServer::Options options = {})
{
    options.cutsFirstAt = at;
    return options;
}

QString target()
{
    return saveFolder() + QStringLiteral("/big.bin");
}

// The second request asked only for the rest after at most kept bytes, against the first answer's
// validator; the file came out whole and placed, and nothing is left behind.
void expectTheRestContinued(const RangeServer& server, const QByteArray& body, qint64 kept)
{
    ASSERT_EQ(server.heads.size(), 2);
    const QString second = QString::fromLatin1(server.heads[1]);
    const QRegularExpressionMatch range =
        QRegularExpression(QStringLiteral("(?im)^Range: bytes=(\\d+)-(\\d+)\\r?$")).match(second);
    ASSERT_TRUE(range.hasMatch()) << second.toStdString();
    EXPECT_GT(range.captured(1).toLongLong(), 0) << "the kept bytes are not fetched again";
    EXPECT_LE(range.captured(1).toLongLong(), kept);
    EXPECT_EQ(range.captured(2).toLongLong(), body.size() - 1);
    EXPECT_TRUE(second.contains(QStringLiteral("If-Range: \"a\""), Qt::CaseInsensitive)) << second.toStdString();
    EXPECT_EQ(sha256(readFile(target())), sha256(body));
    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_TRUE(resumeRecords().isEmpty());
}

// A file kept as a run leaves it: its bytes in the save folder and its record in the cache.
QString keepFile(const QString& name, const QString& url, const QByteArray& bytes, const Continuation& kept,
                 qint64 savedDaysAgo = 0)
{
    const QString path = test::keepFile(saveFolder(), name, url, target(), bytes, kept);
    if (savedDaysAgo > 0) {
        // As if written that long ago.
        for (const QString& name : resumeRecords()) {
            QFile f(temporaryRecordFolder() + name);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            if (o.value("file").toString() != path)
                continue;
            o["saved"] = double(QDateTime::currentSecsSinceEpoch() - savedDaysAgo * 24 * 3600);
            f.resize(0);
            f.write(QJsonDocument(o).toJson());
        }
    }
    return path;
}

// The first run loses the connection at 60%; the second asks for the rest only, against the same
// validator, and the file comes out whole and placed; nothing is left behind. The larger file is
// written on the disk writer's thread: only what it wrote counts as kept.
TEST(ResumeTest, ABodyCutShortIsContinuedByTheNextRun)
{
    for (const qint64 size : {qint64(3 * 1024 * 1024 + 17), qint64(5 * 1024 * 1024 + 17)}) {
        QDir(saveFolder()).removeRecursively();
        const QByteArray body = patternBytes(size);
        RangeServer server(body, cutShort(body.size() * 6 / 10));

        EXPECT_EQ(run(server.url()), 1);
        ASSERT_EQ(temporaryFiles().size(), 1) << "the bytes are kept";
        EXPECT_EQ(resumeRecords().size(), 1);
        const qint64 kept = QFileInfo(saveFolder() + u'/' + temporaryFiles().first()).size();
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, body.size() * 6 / 10);
        EXPECT_FALSE(QFile::exists(target())) << "placed only when complete";

        EXPECT_EQ(run(server.url()), 0);

        expectTheRestContinued(server, body, kept);
    }
}

// A retry within the run takes up what the failed attempt brought, as the next run would.
TEST(ResumeTest, ARetryContinuesFromTheKeptBytes)
{
    const QByteArray body = patternBytes(2 * 1024 * 1024);
    QDir(saveFolder()).removeRecursively();
    RangeServer server(body, cutShort(body.size() * 6 / 10));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEX_RETRY_FIRST_WAIT_MS"), QStringLiteral("10"));
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment);
    const QString links = homeDir() + QStringLiteral("/links.txt");
    ASSERT_TRUE(writeFile(links, (server.url() + QStringLiteral("\tbig\tbin\n")).toUtf8()));
    p->start(QStringLiteral(QUORVEXCTL), {"run", "--links", links, "--folder", saveFolder(), "--retry", "1"});

    EXPECT_EQ(awaited(*p), 0);

    expectTheRestContinued(server, body, body.size() * 6 / 10);
}

// Whatever the server answers to the continuation, the file never mixes old bytes with new ones: a
// part of another version, from a server that takes Range but not If-Range, is not joined either.
TEST(ResumeTest, AnAnswerThatCannotContinueStartsAfresh)
{
    const QByteArray body = patternBytes(2 * 1024 * 1024);
    const QByteArray changed = QByteArray(2 * 1024 * 1024 + 100, 'c');
    const QByteArray sameLength = QByteArray(body.size(), 'c');
    RangeServer::Options newEtag, newDate;
    newEtag.changed = newDate.changed = sameLength;
    newEtag.ignoresIfRange = newDate.ignoresIfRange = true;
    newDate.datesOnly = true;
    const struct {
        const char* name;
        RangeServer::Options options;
        QByteArray expected;
    } cases[] = {
        {"another ETag", cutShort(body.size() / 2, {false, changed}), changed},
        {"a whole answer to a range", cutShort(body.size() / 2, {false, {}, false, -1, true}), body},
        {"a part under another ETag", cutShort(body.size() / 2, newEtag), sameLength},
        {"a part under another date", cutShort(body.size() / 2, newDate), sameLength},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        RangeServer server(body, c.options);
        EXPECT_EQ(run(server.url()), 1) << c.name;
        ASSERT_EQ(temporaryFiles().size(), 1) << c.name;

        EXPECT_EQ(run(server.url()), 0) << c.name;

        ASSERT_GE(server.heads.size(), 3) << c.name;
        EXPECT_TRUE(server.heads[1].contains("Range: bytes=")) << c.name;
        EXPECT_FALSE(server.heads[2].contains("Range: bytes=")) << c.name << ": the whole file is asked for again";
        EXPECT_EQ(sha256(readFile(target())), sha256(c.expected)) << c.name;
        EXPECT_TRUE(temporaryFiles().isEmpty()) << c.name;
        EXPECT_TRUE(resumeRecords().isEmpty()) << c.name;
    }
}

// A continuation answered with another range than asked for, or with another total than the kept
// part's, fails with that reason; the kept bytes stay for a later run.
TEST(ResumeTest, AContinuationThatIsNotTheRangeAskedForFails)
{
    const QByteArray body = patternBytes(300'000);
    RangeServer::Options shifted;
    shifted.shiftsRanges = 100;
    const struct {
        const char* name;
        RangeServer::Options options;
        qint64 keptLength;
    } cases[] = {
        {"a range that starts elsewhere", shifted, body.size()},
        {"another total", {}, body.size() + 1},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        QDir(temporaryRecordFolder()).removeRecursively();
        RangeServer server(body, c.options);
        keepFile(QStringLiteral("Down_000000_kept.dat"), server.url(), body.left(100'000),
                 {"\"a\"", {}, c.keptLength, {{0, 100'000}}});
        const std::unique_ptr<QProcess> p = startRun(server.url());

        EXPECT_EQ(awaited(*p), 1) << c.name;

        const QString errors = QString::fromUtf8(p->readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("33:服务器返回的范围与请求不符"))) << c.name << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("23:"))) << c.name;
        ASSERT_EQ(server.heads.size(), 1) << c.name;
        EXPECT_TRUE(server.heads[0].contains("Range: bytes=100000-")) << c.name;
        EXPECT_FALSE(QFile::exists(target())) << c.name;
        EXPECT_EQ(temporaryFiles().size(), 1) << c.name << ": the kept bytes stay";
        EXPECT_EQ(resumeRecords().size(), 1) << c.name;
    }
}

// A kept file takes the disk its bytes need, not what the server claimed: a claim of 250 MiB that
// sent 1 MiB keeps about 1 MiB, whether room was reserved for further connections or not.
TEST(ResumeTest, AKeptFileTakesTheDiskItHolds)
{
    const qint64 MiB = 1024 * 1024;
    const QByteArray sent = patternBytes(MiB);
    const QByteArray claim = QByteArray::number(250 * MiB);
    const QByteArray fields = "Accept-Ranges: bytes\r\nETag: \"claim\"\r\n";
    const struct {
        const char* name;
        QByteArray first;
        QStringList options;
    } cases[] = {
        {"a whole answer",
         "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + claim + "\r\n\r\n" + sent,
         {"--segments", "4"}},
        {"a first part",
         "HTTP/1.1 206 Partial Content\r\n" + fields + "Content-Range: bytes 0-" + QByteArray::number(MiB - 1) + '/' +
             claim + "\r\nContent-Length: " + QByteArray::number(MiB) + "\r\n\r\n" + sent,
         {"--segments", "4"}},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        QDir(temporaryRecordFolder()).removeRecursively();
        ScriptedServer server({});
        server.answerInTurn({c.first, {}});  // every later request: the connection closes at once

        EXPECT_EQ(run(server.url(QStringLiteral("/big.bin")), c.options), 1) << c.name;

        ASSERT_EQ(temporaryFiles().size(), 1) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(saveFolder() + u'/' + temporaryFiles().first()).constData(), &st), 0);
        EXPECT_LE(qint64(st.st_blocks) * 512, 2 * MiB) << c.name;
        EXPECT_EQ(qint64(st.st_size), MiB) << c.name;
        EXPECT_EQ(resumeRecords().size(), 1) << c.name;
    }
}

// A file kept from a run over several connections has holes: each is asked for on its own, from
// where its connection stopped, against the same validator; the kept ranges are not fetched again
// (they are marked here, so the result shows it).
TEST(ResumeTest, EachMissingRangeOfASegmentedFileIsContinued)
{
    const qint64 quarter = 2 * 1024 * 1024;
    const QByteArray body = patternBytes(4 * quarter);
    RangeServer server(body, {});
    QByteArray kept = body;
    kept.replace(0, quarter, QByteArray(quarter, 'k'));
    kept.replace(2 * quarter, quarter, QByteArray(quarter, 'k'));
    QByteArray onDisk(body.size(), '\0');
    onDisk.replace(0, quarter, QByteArray(quarter, 'k'));
    onDisk.replace(2 * quarter, quarter, QByteArray(quarter, 'k'));
    keepFile(QStringLiteral("Down_000000_kept.dat"), server.url(), onDisk,
             {"\"a\"", {}, body.size(), {{0, quarter}, {2 * quarter, 3 * quarter}}});

    EXPECT_EQ(run(server.url(), {"--segments", "4"}), 0);

    EXPECT_EQ(sha256(readFile(target())), sha256(kept));
    QStringList ranges;
    for (const QByteArray& head : server.heads) {
        EXPECT_TRUE(head.contains("If-Range: \"a\"")) << head.toStdString();
        ranges << QString::fromLatin1(head.mid(head.indexOf("Range: bytes=") + 13).split('\r').first());
    }
    ranges.sort();
    EXPECT_EQ(ranges, (QStringList{"2097152-4194303", "6291456-8388607"}));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// A server whose file is now shorter than the kept bytes answers 416 under the same validator: the
// file starts afresh.
TEST(ResumeTest, ARangePastTheEndStartsAfresh)
{
    const QByteArray body = patternBytes(300'000);
    RangeServer server(body, {});
    const qint64 longer = body.size() + 1000;
    keepFile(QStringLiteral("Down_000000_kept.dat"), server.url(), QByteArray(body.size() + 500, 'k'),
             {"\"a\"", {}, longer, {{0, body.size() + 500}}});

    EXPECT_EQ(run(server.url()), 0);

    ASSERT_EQ(server.heads.size(), 2);
    EXPECT_TRUE(server.heads[0].contains("Range: bytes=300500-300999"));
    EXPECT_FALSE(server.heads[1].contains("Range:"));
    EXPECT_EQ(sha256(readFile(target())), sha256(body));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// A kill in the middle of a large file loses at most the last seconds: the next run asks nginx only
// for the rest, and the result is the file.
TEST(ResumeTest, AKilledRunIsContinuedByTheNext)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = patternBytes(112 * 1024);  // seven seconds at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    const QString url = nginx.url(QStringLiteral("/slow/big.bin"));

    const std::unique_ptr<QProcess> first = startRun(url);
    // The first record comes after two seconds of bytes; the folder is looked at ten times a second.
    QTimer look;
    look.start(100);
    ASSERT_EQ(Wait(nullptr).stopWhen([] { return !resumeRecords().isEmpty(); }).timeout(20s).exec(), WaitEnd::Stopped);
    ASSERT_EQ(first->state(), QProcess::Running);
    ASSERT_GT(first->processId(), 0);
    ::kill(pid_t(first->processId()), SIGKILL);
    awaited(*first);
    ASSERT_EQ(temporaryFiles().size(), 1);

    EXPECT_EQ(run(url), 0);

    EXPECT_EQ(sha256(readFile(target())), sha256(body));
    const QStringList lines = nginx.accessLog().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << nginx.accessLog().toStdString();
    const QRegularExpressionMatch second =
        QRegularExpression(QStringLiteral("^206 (\\d+) \"bytes=(\\d+)-\\d+\" \"\\S+\" /slow/big.bin$")).match(lines[1]);
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_GT(second.captured(2).toLongLong(), 0);
    EXPECT_EQ(second.captured(1).toLongLong(), body.size() - second.captured(2).toLongLong()) << "only the rest";
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// FTP continues with REST while the server's size is the kept one: the kept bytes are not fetched
// again (here they are marked, so the result shows it); with another size the file starts afresh.
TEST(ResumeTest, FtpContinuesWithRestWhileTheSizeMatches)
{
    FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    const QByteArray body = patternBytes(300'000);
    ASSERT_TRUE(ftp.addFile(QStringLiteral("big.bin"), body));
    const QString url = ftp.url(QStringLiteral("/big.bin"));
    const QByteArray marked(120'000, 'k');
    const struct {
        const char* name;
        qint64 length;
        QByteArray expected;
    } cases[] = {
        {"same size", body.size(), marked + body.mid(marked.size())},
        {"another size", body.size() + 1, body},
    };
    for (const auto& c : cases) {
        QDir(saveFolder()).removeRecursively();
        keepFile(QStringLiteral("Down_000000_kept.dat"), url, marked, {{}, {}, c.length, {{0, marked.size()}}});

        EXPECT_EQ(run(url), 0) << c.name;

        EXPECT_EQ(sha256(readFile(target())), sha256(c.expected)) << c.name;
        EXPECT_TRUE(temporaryFiles().isEmpty()) << c.name;
        EXPECT_TRUE(resumeRecords().isEmpty()) << c.name;
    }
}

// --no-resume drops what an earlier run kept and fetches the whole file.
TEST(ResumeTest, NoResumeStartsAfresh)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = patternBytes(200'000);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    const QString url = nginx.url(QStringLiteral("/big.bin"));
    keepFile(QStringLiteral("Down_000000_kept.dat"), url, QByteArray(50'000, 'k'),
             {{}, "any date", body.size(), {{0, 50'000}}});

    EXPECT_EQ(run(url, {"--no-resume"}), 0);

    EXPECT_EQ(sha256(readFile(target())), sha256(body));
    const QStringList lines = nginx.accessLog().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("200 200000 \"-\""))) << lines[0].toStdString();
    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_TRUE(resumeRecords().isEmpty());
}

// The sweep of a run's folder keeps a file kept within the days of the setting, removes an older one
// and a leftover that only a run's record names, and never touches a user's file that looks like one.
TEST(ResumeTest, TheSweepKeepsRecentKeptFilesOnly)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    ASSERT_TRUE(nginx.addFile(QStringLiteral("other.bin"), "other"));
    const Continuation half{"\"e\"", {}, 100, {{0, 50}}};
    const QString recent =
        keepFile(QStringLiteral("Down_000001_recent.dat"), "http://127.0.0.1:1/a", QByteArray(50, 'a'), half, 6);
    const QString old =
        keepFile(QStringLiteral("Down_000002_old.dat"), "http://127.0.0.1:1/b", QByteArray(50, 'b'), half, 8);
    // A leftover of a killed run: only the run's record names it.
    const QString leftover = saveFolder() + QStringLiteral("/Down_000003_left.dat");
    ASSERT_TRUE(writeFile(leftover, "left"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(leftover).constData(), &st), 0);
    ASSERT_TRUE(writeFile(temporaryRecordFolder() + QStringLiteral("Down_000003_left.dat"),
                          QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + '\n' +
                              QFile::encodeName(leftover)));
    // The user's own file under such a name, and one a record names that was replaced since.
    const QString own = saveFolder() + QStringLiteral("/Down_000004_mine.dat");
    ASSERT_TRUE(writeFile(own, "mine"));
    const QString replaced =
        keepFile(QStringLiteral("Down_000005_mine.dat"), "http://127.0.0.1:1/c", QByteArray(50, 'c'), half, 9);
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(writeFile(replaced, QByteArray(40, 'u')));

    EXPECT_EQ(run(nginx.url(QStringLiteral("/other.bin"))), 0);

    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(readFile(own), "mine");
    EXPECT_EQ(readFile(replaced), QByteArray(40, 'u'));
    EXPECT_EQ(resumeRecords().size(), 1) << "the recent file's only";
}

}  // namespace
