/*
 * Runs whole downloads against local web, FTP and scripted servers and checks what they leave in
 * the list, in the save folder and on the recording host. A test gives the servers files, adds
 * items, sets the host's choices and calls runPress, and can check the results as soon as that
 * returns. What must happen during a run, such as another press, an edit of the list or a file
 * planted at the target, hangs on the host's callbacks. List, host and folder outlive a run, so
 * tests with several cases reset what the next case must not inherit.
 */
#include "FtpServer.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RecordingRunHost.h"
#include "RunRig.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/download/RunLines.h"
#include "core/download/DownloadRun.h"
#include "core/download/Records.h"
#include "core/fetch/Transfer.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {
// Another user who may write into a shared folder: the moment a temporary file appears there, it
// is swapped for a link to victim.
class LinkPlanter {
public:
    // The watch is in place before the thread starts and before the constructor returns, so a file
    // created by a run started afterwards is not missed.
    LinkPlanter(const QString& folder, const QString& victim)
        : folder_(QFile::encodeName(folder)), victim_(QFile::encodeName(victim)), watch_(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(watch_, folder_.constData(), IN_CREATE);
        thread_ = std::thread([this] { plant(); });
    }
    // The thread is told to end and joined before the descriptor is closed, since plant polls and
    // reads it until then. The poll's timeout keeps the wait short.
    ~LinkPlanter()
    {
        done_ = true;
        thread_.join();
        ::close(watch_);
    }
    // Counts the swaps that succeeded in full; a test reads it to be sure the planter really got
    // in.
    int swaps() const { return swaps_; }

private:
    void plant()
    {
        // The events are read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char events[4096];
        while (!done_) {
            // Waits at most 20 ms, so done_ is looked at again even when nothing happens in the
            // folder.
            pollfd ready{watch_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t size = ::read(watch_, events, sizeof events);
            // One read may bring several events of different lengths, each a header followed by
            // len bytes for the name.
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // Moved on before the checks below, whose continue would otherwise come back to
                // the same event for ever.
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QByteArray name(event->len ? event->name : "");
                const QByteArray path = folder_ + '/' + name;
                // Filled by lstat, which does not follow links: a link planted earlier shows as a
                // link, not as a regular file, and is left alone.
                struct stat st {};
                // Its own links appear too.
                if (!name.startsWith("Down_") || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
                // Removing and linking are two steps, and the run could take the name in between;
                // a swap counts only if both worked.
                if (::unlink(path.constData()) == 0 && ::symlink(victim_.constData(), path.constData()) == 0)
                    ++swaps_;
            }
        }
    }

    const QByteArray folder_, victim_;
    const int watch_;
    // Shared between the test's thread and the planter's, hence atomic.
    std::atomic<bool> done_{false};
    std::atomic<int> swaps_{0};
    // Declared last, so that every member the thread uses is initialised before it.
    std::thread thread_;
};

// A run as the window drives it: the recording host stands in for the window's controls.
class DownloadRunTest : public ::testing::Test, protected RunRig<> {
protected:
    // Without the server each download would fail for the wrong reason, so the test ends here with
    // the server's log.
    void SetUp() override { ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString(); }

    QString state(int index) const { return list.item(index).state(); }
    // The run picks the name of its temporary file, so a test that expects the file in the folder
    // has to ask for it.
    QString temporaryName() { return QFileInfo(run.temporaryFile().path()).fileName(); }

    NginxServer nginx;
};
}  // namespace

// Three items share one link name, so the second and third get the numbers 001 and 002. The fourth
// has a link name with no usable character and falls back to "无标题", and as a page without a type
// it gets "htm".
TEST_F(DownloadRunTest, NamesFromLinkOrAddressAndTheRenameSeries)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("file.zip"), "zip bytes"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("p.asp"), "<p>page</p>"));
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/file.zip")), QStringLiteral("zip"));
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/file.zip?again")), QStringLiteral("zip"));
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/file.zip?third")), QStringLiteral("zip"));
    add(QStringLiteral("??"), nginx.url(QStringLiteral("/p.asp?id=1")), QString());
    runPress();

    EXPECT_EQ(states(), QStringList(4, itemtexts::stateDownloaded));
    EXPECT_EQ(filesIn(save), (QStringList{"a.zip", "a[001].zip", "a[002].zip", "无标题.htm"}));
    EXPECT_EQ(host.sameFileQuestions, 1) << "a[002] has the size of a[001]: the dialog asks";
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("全部文件下载完毕！"));
    EXPECT_EQ(host.caption, QStringLiteral("开始下载"));
    EXPECT_EQ(list.counts().checked, 0) << "downloaded items are unchecked";
    EXPECT_FALSE(activity.isDownloading);

    host.names = NameSource::FileName;
    // Checked again by hand, since a finished item is unchecked and the next press would pass over
    // it.
    list.setChecked(4, true);
    runPress();
    EXPECT_THAT(filesIn(save), Contains(QStringLiteral("p.htm")));
}

// An address that names no file of its own is saved under the name the server's answer gives,
// which meets the clash policy as any name does; an address with a name, and a link name, keep
// theirs, and a redirect's name is not the answer's.
TEST_F(DownloadRunTest, AnAddressWithoutANameTakesTheServersName)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("download.php"), "report bytes"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("file.zip"), "zip bytes"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("redirect-target.bin"), "target bytes"));
    const QString report = QStringLiteral("报告.pdf");
    host.names = NameSource::FileName;
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/named/download.php?id=3")), QStringLiteral("php"));
    add(QStringLiteral("b"), nginx.url(QStringLiteral("/named/file.zip")), QStringLiteral("zip"));
    // Only the redirect on the way names a file here, so the item is saved under the name in its
    // own address.
    add(QStringLiteral("c"), nginx.url(QStringLiteral("/named-redirect.php")), QStringLiteral("php"));
    runPress();
    EXPECT_EQ(states(), QStringList(3, itemtexts::stateDownloaded));
    EXPECT_EQ(filesIn(save), (QStringList{"file.zip", "named-redirect.php", report}));
    EXPECT_EQ(readFile(save + report), "report bytes");

    const struct {
        ClashPolicy policy;
        QStringList files;
    } clashes[] = {
        {ClashPolicy::Rename, {"file.zip", "named-redirect.php", report, QStringLiteral("报告[001].pdf")}},
        {ClashPolicy::Skip, {"file.zip", "named-redirect.php", report, QStringLiteral("报告[001].pdf")}},
    };
    // The cases build on each other's files: the first adds the numbered report, and the second
    // must leave the same four files. Only the list is emptied between them.
    for (const auto& c : clashes) {
        list.clear();
        add(QStringLiteral("a"), nginx.url(QStringLiteral("/named/download.php?id=4")), QStringLiteral("php"));
        host.clash = c.policy;
        runPress();
        EXPECT_EQ(state(1), itemtexts::stateDownloaded);
        EXPECT_EQ(filesIn(save), c.files) << "no temporary file is left either";
    }

    // Set back from the loop's last case before the link name is tried.
    host.clash = ClashPolicy::Rename;
    host.names = NameSource::LinkName;
    list.clear();
    add(QStringLiteral("mine"), nginx.url(QStringLiteral("/named/download.php?id=3")), QStringLiteral("php"));
    runPress();
    EXPECT_THAT(filesIn(save), Contains(QStringLiteral("mine.php")));
}

TEST_F(DownloadRunTest, ClashPolicies)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("new.zip"), "new"));
    const struct {
        ClashPolicy policy;
        QStringList files;
        QByteArray aContent;
    } cases[] = {
        {ClashPolicy::Overwrite, {"a.zip", "a[001].zip"}, "new"},
        {ClashPolicy::Skip, {"a.zip", "a[001].zip"}, "old"},
        {ClashPolicy::Rename, {"a.zip", "a[001].zip", "a[002].zip"}, "old"},
    };
    // Every case starts from the same two old files, so renaming has to pass over 001 and take
    // 002.
    for (const auto& c : cases) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        for (const char* name : {"a.zip", "a[001].zip"}) {
            QFile f(save + QString::fromLatin1(name));
            f.open(QIODevice::WriteOnly);
            f.write("old");
        }
        list.clear();
        add(QStringLiteral("a"), nginx.url(QStringLiteral("/new.zip")), QStringLiteral("zip"));
        host.clash = c.policy;
        // Emptied so that the exact match for the skip case sees the lines of this run alone.
        host.lines.status.clear();
        runPress();
        // A skipped item counts as downloaded too, although its old file stays as it was.
        EXPECT_EQ(state(1), itemtexts::stateDownloaded);
        EXPECT_EQ(filesIn(save), c.files);
        EXPECT_EQ(readFile(save + QStringLiteral("a.zip")), c.aContent);
        if (c.policy == ClashPolicy::Skip) {
            EXPECT_THAT(host.lines.status,
                        ElementsAre(QStringLiteral("准备下载:a"), QStringLiteral("全部文件下载完毕！")))
                << "skip does not fetch";
        }
    }
}

// A file that appears at the target after the clash check, here during the transfer, is never
// replaced: renaming takes the next free number, skipping keeps that file and drops the download.
TEST_F(DownloadRunTest, AFileThatAppearsAtTheTargetDuringTheTransferIsKept)
{
    const QByteArray body = patternBytes(5000);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), body));
    const struct {
        ClashPolicy policy;
        QStringList files;
    } cases[] = {
        {ClashPolicy::Rename, {"x.zip", "x[001].zip"}},
        {ClashPolicy::Skip, {"x.zip"}},
    };
    for (const auto& c : cases) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        list.clear();
        add(QStringLiteral("x"), nginx.url(QStringLiteral("/x.zip")), QStringLiteral("zip"));
        host.clash = c.policy;
        // Progress above 1 means the transfer has begun, so the clash check has already found the
        // name free. The test for the file makes sure it is planted once.
        host.lines.onProgress = [&](qint64 value) {
            if (value > 1 && !QFileInfo::exists(save + QStringLiteral("x.zip")))
                writeFile(save + QStringLiteral("x.zip"), "the user's own");
        };
        runPress();
        run.temporaryFile().remove();  // as the end of a run does

        EXPECT_EQ(state(1), itemtexts::stateDownloaded);
        EXPECT_EQ(filesIn(save), c.files) << "the download is dropped, not left behind";
        EXPECT_EQ(readFile(save + QStringLiteral("x.zip")), "the user's own");
        if (c.policy == ClashPolicy::Rename) {
            // Compared inside EXPECT_TRUE, so a failure does not print the 5000 bytes.
            EXPECT_TRUE(readFile(save + QStringLiteral("x[001].zip")) == body);
        }
    }
}

// Over the web and over FTP alike, a temporary file swapped for a link gets the server's bytes
// through no name: none reach the link's target and the item fails.
TEST_F(DownloadRunTest, ATemporaryFileSwappedForALinkFailsTheItem)
{
    // pyftpdlib sends its first two parts of the rate at once and only then waits: at 8 KiB a second
    // these 20,000 bytes take two seconds; at 16 KiB they went in one burst, before the link was planted.
    FtpServer ftp(8192);
    ASSERT_TRUE(ftp.isRunning());
    const QByteArray body = patternBytes(20000);  // over a second at the servers' slow rates
    ASSERT_TRUE(nginx.addFile(QStringLiteral("s.zip"), body));
    ASSERT_TRUE(ftp.addFile(QStringLiteral("s.zip"), body));
    const QString victim = homeDir() + QStringLiteral("/victim");
    for (const QString& url : {nginx.url(QStringLiteral("/slow/s.zip")), ftp.url(QStringLiteral("/s.zip"))}) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        // Written anew for each address, so bytes that leaked in the web case could not be
        // mistaken for the FTP case's.
        ASSERT_TRUE(writeFile(victim, "the user's own"));
        list.clear();
        add(QStringLiteral("s"), url, QStringLiteral("zip"));
        {
            // The block starts the watch before the run and joins the thread before the checks
            // that follow it.
            LinkPlanter planter(save, victim);
            runPress();
            run.temporaryFile().remove();
            // One swap shows that the link was really planted; with none, the checks below would
            // prove nothing.
            EXPECT_EQ(planter.swaps(), 1) << url.toStdString();
        }

        EXPECT_EQ(state(1), itemtexts::stateFailed) << url.toStdString();
        EXPECT_EQ(readFile(victim), "the user's own") << url.toStdString();
        const QFileInfo target(save + QStringLiteral("s.zip"));
        // Both questions are needed: exists follows a link, so it is false for one whose target is
        // gone.
        EXPECT_FALSE(target.exists() || target.isSymLink()) << url.toStdString();
    }
}

TEST_F(DownloadRunTest, TreeRepeatsHostAndPathAndNeverLeavesTheSaveFolder)
{
    ASSERT_TRUE(QDir().mkpath(nginx.root() + QStringLiteral("/a/b")));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a/b/c.zip"), "c"));
    // Turns on the folder tree, in which the address's host and path become folders under the save
    // folder.
    host.check5 = true;
    host.names = NameSource::FileName;
    add(QStringLiteral("c"), nginx.url(QStringLiteral("/a/b/c.zip")), QStringLiteral("zip"));
    // nginx resolves the dots itself; the folder tree must not follow them out of the save folder.
    add(QStringLiteral("escape"), nginx.url(QStringLiteral("/a/b/../../../../%2e%2e/a/b/c.zip")),
        QStringLiteral("zip"));
    runPress();

    const QString host127 = QStringLiteral("127.0.0.1:") + QString::number(nginx.port());
    EXPECT_EQ(states(), QStringList(2, itemtexts::stateDownloaded));
    EXPECT_TRUE(QFileInfo::exists(save + host127 + QStringLiteral("/a/b/c.zip")));
    // The dot segments, plain or written as %2e%2e, are dropped and the rest is kept: a, b, a, b,
    // then the file. The two items so land in different folders.
    EXPECT_TRUE(QFileInfo::exists(save + host127 + QStringLiteral("/a/b/a/b/c.zip")));
    // These four entries are all the home folder may hold; a path that climbed out of the save
    // folder would add another.
    EXPECT_EQ(filesIn(test::homeDir()), (QStringList{"Downloads", "config", "data", "save"}))
        << "nothing lands beside the save folder";
}

// Another user of a shared save folder plants a link to a folder of theirs where the tree goes, before
// the run or while the file comes: the item fails, and nothing lands where the link leads.
TEST_F(DownloadRunTest, TreeFolderLinkedAwayFailsTheItem)
{
    ASSERT_TRUE(QDir().mkpath(nginx.root() + QStringLiteral("/a/b")));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a/b/c.zip"), patternBytes(20000)));
    host.check5 = true;
    const QString hostLevel = save + QStringLiteral("127.0.0.1:") + QString::number(nginx.port());
    const QString elsewhere = homeDir() + QStringLiteral("/elsewhere");
    // One case is one moment and one level at which a folder is replaced by a link. The slow
    // address leaves time for the swap while the file is coming.
    struct Case {
        const char* what;
        const char* address;
        QString level;  // what becomes a link
        bool duringTheFetch;
    } const cases[] = {
        {"the host's level, before", "/a/b/c.zip", hostLevel, false},
        {"a deeper level, before", "/a/b/c.zip", hostLevel + QStringLiteral("/a"), false},
        {"the host's level, while the file comes", "/slow/a/b/c.zip", hostLevel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(save).removeRecursively();
        QDir(elsewhere).removeRecursively();
        // The folders exist on the far side too, so a run that followed the link would find a
        // place to write and be caught by the checks.
        ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/a/b")));
        // Makes the level's parent only, leaving the level's own name free for the link: the save
        // folder for the host's level, the host's folder for the one below it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.level).path()));
        if (!c.duringTheFetch) {
            ASSERT_TRUE(QFile::link(elsewhere, c.level));
        }
        list.clear();
        add(QStringLiteral("c"), nginx.url(QString::fromLatin1(c.address)), QStringLiteral("zip"));
        if (c.duringTheFetch) {
            // Once the fetch is under way the folder is moved off and a link takes its name.
            host.lines.onProgress = [&](qint64 value) {
                // isDir follows links, so isSymLink is asked as well; once the link is in place
                // the condition is false and the swap is not repeated.
                if (value > 0 && !QFileInfo(c.level).isSymLink() && QFileInfo(c.level).isDir()) {
                    QDir().rename(c.level, c.level + QStringLiteral(".moved"));
                    QFile::link(elsewhere, c.level);
                }
            };
        }
        runPress();
        // The hook refers to this round's case and would otherwise fire in a later run.
        host.lines.onProgress = nullptr;
        // The moved folder shows that the swap took place in the case that needs it and in no
        // other.
        EXPECT_EQ(QFileInfo::exists(c.level + QStringLiteral(".moved")), c.duringTheFetch);
        EXPECT_EQ(state(1), itemtexts::stateFailed);
        EXPECT_TRUE(filesIn(elsewhere + QStringLiteral("/a/b")).isEmpty()) << "nothing goes where the link leads";
        // Only the folder the test made itself may be there.
        EXPECT_EQ(filesIn(elsewhere), QStringList{"a"});
    }
}

// Seven items, each with its own way to end, go through one run, which also shows that a failed
// item does not stop those after it.
TEST_F(DownloadRunTest, ErrorPagesBaseReferenceAndFailures)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("small.htm"), "<html><head><title>404 Not Found</title></head></html>"));
    // Same title as the small page but with more than 5000 bytes of body. Size tells the two
    // apart: the small one fails as an error page, this one is saved.
    QByteArray big = "<html><head><title>404 Not Found</title></head><body>";
    big += QByteArray(5000, 'x') + "</body></html>";
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.htm"), big));
    QStringEncoder gbk("GBK");
    const QByteArray gbkPage =
        gbk.encode(QStringLiteral("<html><HEAD><meta charset=gbk><title>新闻</title></HEAD></html>"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("gbk.htm"), gbkPage));
    // Promises 10000 bytes and sends 3000, so the transfer ends early and the item must fail.
    ScriptedServer early({"HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + QByteArray(3000, 'x')});

    add(QStringLiteral("small"), nginx.url(QStringLiteral("/small.htm")), QStringLiteral("htm"));
    add(QStringLiteral("big"), nginx.url(QStringLiteral("/big.htm")), QStringLiteral("htm"));
    add(QStringLiteral("gbk"), nginx.url(QStringLiteral("/gbk.htm")), QStringLiteral("htm"));
    add(QStringLiteral("missing"), nginx.url(QStringLiteral("/missing.zip")), QStringLiteral("zip"));
    add(QStringLiteral("early"), early.url(QStringLiteral("/e.zip")), QStringLiteral("zip"));
    add(QStringLiteral("secure"), QStringLiteral("https://127.0.0.1:1/x.zip"), QStringLiteral("zip"));
    add(QStringLiteral("mail"), QStringLiteral("mailto:a@b"), QString());
    runPress();

    EXPECT_EQ(states(), (QStringList{itemtexts::stateFailed, itemtexts::stateDownloaded, itemtexts::stateDownloaded,
                                     itemtexts::stateFailed, itemtexts::stateFailed, itemtexts::stateFailed,
                                     itemtexts::stateFailed}));
    // The run's temporary file is still in the folder, as this test does not remove it; besides it
    // only the two good pages may be there.
    EXPECT_EQ(filesIn(save), (QStringList{temporaryName(), "big.htm", "gbk.htm"}))
        << "no error page, no 404 body, no cut-off file is placed";
    const QByteArray ref = " <Base href='" + nginx.url(QStringLiteral("/gbk.htm")).toUtf8() + "' target='_blank'> ";
    // The first 12 bytes are "<html><HEAD>", so the reference goes in right after the head tag and
    // the GBK bytes around it stay as they were.
    EXPECT_EQ(readFile(save + QStringLiteral("gbk.htm")), gbkPage.left(12) + ref + gbkPage.mid(12));
    EXPECT_TRUE(readFile(save + QStringLiteral("big.htm")).contains("<base href=") ||
                readFile(save + QStringLiteral("big.htm")).contains("<Base href="));
    EXPECT_TRUE(run.hadFailures());
    // Failures alone bring up no message; the test of closing when finished covers the case that
    // does.
    EXPECT_TRUE(host.informations.isEmpty());
}

// The first address has its scheme in capitals, which must still be taken as FTP. The missing file
// fails its own item and leaves no empty file behind.
TEST_F(DownloadRunTest, FtpFileAndMissingFtpFile)
{
    FtpServer ftp;
    ASSERT_TRUE(ftp.isRunning());
    ASSERT_TRUE(ftp.addFile(QStringLiteral("pub.tar"), QByteArray(70000, 't')));
    add(QStringLiteral("pub"),
        ftp.url(QStringLiteral("/pub.tar")).replace(QStringLiteral("ftp://"), QStringLiteral("FTP://")),
        QStringLiteral("tar"));
    add(QStringLiteral("none"), ftp.url(QStringLiteral("/none.tar")), QStringLiteral("tar"));
    runPress();
    EXPECT_EQ(states(), (QStringList{itemtexts::stateDownloaded, itemtexts::stateFailed}));
    EXPECT_EQ(readFile(save + QStringLiteral("pub.tar")), QByteArray(70000, 't'));
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("none.tar")));
}

TEST_F(DownloadRunTest, StopDuringASlowTransfer)
{
    // Large enough for the slow address to be still sending when both presses come.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), QByteArray(400000, 's')));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("next.bin"), "next"));
    add(QStringLiteral("slow"), nginx.url(QStringLiteral("/slow/slow.bin")), QStringLiteral("bin"));
    add(QStringLiteral("next"), nginx.url(QStringLiteral("/next.bin")), QStringLiteral("bin"));
    host.answers = {false, true};  // the first press goes on, the second stops
    int presses = 0;
    // Presses from inside the progress callback, so each question is asked in mid-transfer. The
    // count stops it after the second press, as there are just two answers.
    host.lines.onProgress = [&](qint64 value) {
        if (value > 1 && presses < 2) {
            ++presses;
            press.press();  // the user presses "停止下载" while the transfer runs
        }
    };
    runPress();

    EXPECT_EQ(host.questions, QStringList(2, QStringLiteral("数据传输中. 你要取消数据传输吗?")));
    // The empty state is that of an item the run did not reach, and its check stays for the next
    // run.
    EXPECT_EQ(states(), (QStringList{itemtexts::stateFailed, QString()})) << "the second item is never started";
    EXPECT_TRUE(list.item(2).checked);
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("下载中断！"));
    EXPECT_EQ(host.caption, QStringLiteral("开始下载"));
    EXPECT_FALSE(activity.isDownloading);
    // The partial data is kept for the next run, which the size column tells.
    const QStringList left = filesIn(save);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral("Down_")));
    const qint64 kept = QFile(save + left[0]).size();
    EXPECT_LT(kept, 400000);
    // Whole percent, rounded down by integer division: 50000 kept bytes of 400000 show as 12.
    EXPECT_EQ(list.item(1).size(), QStringLiteral("已下载 %1%").arg(kept * 100 / 400000));
    resume::settle();
    EXPECT_EQ(descriptorsHere(save + left[0]), 0) << "closed and unlocked, for the next run to take up";
}

// A press during the run takes the folder box as every press does: the items that start from then on
// go to the new folder, while the item on its way keeps its own, its kept bytes recorded there.
TEST_F(DownloadRunTest, TheFolderBoxEditedDuringARunChangesNothingForTheItemOnItsWay)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), QByteArray(400000, 's')));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("next.bin"), "next"));
    const QString slow = nginx.url(QStringLiteral("/slow/slow.bin"));
    add(QStringLiteral("slow"), slow, QStringLiteral("bin"));
    add(QStringLiteral("next"), nginx.url(QStringLiteral("/next.bin")), QStringLiteral("bin"));
    const QString other = homeDir() + QStringLiteral("/other/");
    host.answers = {false, true};  // the first press goes on, the second stops
    int presses = 0;
    host.lines.onProgress = [&](qint64 value) {
        if (value <= 1 || presses == 2)
            return;
        // The first call edits the folder box and presses, the second only presses. The answers
        // are no and yes in that order, so the folder changes while the item is still on its way
        // and the stop comes after.
        if (presses++ == 0)
            host.folderBox = other;  // the user edits the folder box, then presses "停止下载" and says no
        press.press();
    };
    runPress();

    EXPECT_EQ(host.folder, other) << "the press took the folder box";
    EXPECT_EQ(state(1), itemtexts::stateFailed);
    resume::settle();
    // A record is found by address and folder together, so the same address is looked up under
    // both folders to see which one has it.
    const std::optional<ResumeRecord> kept = resume::read(slow, save);
    ASSERT_TRUE(kept.has_value()) << "the kept bytes are recorded under the item's own folder";
    EXPECT_TRUE(kept->file.startsWith(save)) << kept->file.toStdString();
    EXPECT_FALSE(resume::read(slow, other).has_value());
    EXPECT_TRUE(filesIn(other).isEmpty());

    // The next item of a run that goes on after such a press goes to the new folder.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("small.bin"), QByteArray(20000, 'm')));
    list.clear();
    add(QStringLiteral("small"), nginx.url(QStringLiteral("/slow/small.bin")), QStringLiteral("bin"));
    add(QStringLiteral("next"), nginx.url(QStringLiteral("/next.bin")), QStringLiteral("bin"));
    presses = 0;
    // One answer for the single press this run gets; saying no lets it go on to the second item.
    host.answers = {false};
    // The box still holds the other folder from the run before; the item on its way has to start
    // in the save folder.
    host.folderBox = save;
    host.lines.onProgress = [&](qint64 value) {
        // The count moves only once the transfer has begun, so the press happens at the first such
        // progress and not again.
        if (value > 1 && presses++ == 0) {
            host.folderBox = other;
            press.press();
        }
    };
    runPress();
    EXPECT_EQ(states(), QStringList(2, itemtexts::stateDownloaded));
    EXPECT_EQ(readFile(save + QStringLiteral("small.bin")), QByteArray(20000, 'm'));
    EXPECT_EQ(filesIn(other), QStringList{"next.bin"});
}

// With closing on, a run that had failures is repeated twice before the user is told, and the
// window stays open.
TEST_F(DownloadRunTest, CloseWhenFinishedRetriesTwiceThenTells)
{
    runtime.closeWhenFinished = true;
    runtime.retryFailedTwice = 1;
    add(QStringLiteral("gone"), nginx.url(QStringLiteral("/gone.zip")), QStringLiteral("zip"));
    runPress();
    // The line comes at the end of each pass, so one run and two retries give three.
    EXPECT_EQ(host.lines.status.count(QStringLiteral("全部文件下载完毕！")), 3) << "the run and two retries";
    EXPECT_EQ(host.informations, QStringList{QStringLiteral("有文件无法下载!")});
    EXPECT_EQ(host.exits, 0);
    EXPECT_EQ(press.retryCount(), 0) << "the next press has its two retries again";
    EXPECT_EQ(state(1), itemtexts::stateFailed);

    // The file exists from here on, so the same item succeeds and the window may close.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("gone.zip"), "here now"));
    list.setChecked(1, true);
    runPress();
    EXPECT_EQ(list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(host.exits, 1) << "a run without failures closes the window";
}

TEST_F(DownloadRunTest, ListEditedDuringTheRunIsScannedAgain)
{
    for (const char* n : {"1", "2", "3", "4"})
        ASSERT_TRUE(nginx.addFile(QString::fromLatin1(n) + QStringLiteral(".txt"), n));
    for (const char* n : {"1", "2", "3", "4"})
        add(QString::fromLatin1(n), nginx.url(QStringLiteral("/") + QString::fromLatin1(n) + QStringLiteral(".txt")),
            QStringLiteral("txt"));
    bool edited = false;
    host.onRefresh = [&] {
        if (!edited) {
            edited = true;
            // With "1" gone the list holds "2", "3" and "4", so index 2 is "3". A run that kept
            // its old position or count would now miss an item or reach past the end, which is why
            // the list is scanned again.
            list.remove(2);  // after "1" left the list, the user removes "3"
        }
    };
    host.check4 = true;  // downloaded items leave the list
    runPress();
    EXPECT_EQ(list.count(), 0) << "the rest was downloaded and left the list too";
    EXPECT_EQ(filesIn(save), (QStringList{"1.txt", "2.txt", "4.txt"}));
}

// Three presses that fetch nothing: an empty list, a list with no item checked, and a folder that
// cannot be made.
TEST_F(DownloadRunTest, NothingToDoAndRefusedFolders)
{
    host.check2 = true;
    runPress();  // an empty list still prepares the folder and asks for the article type
    EXPECT_EQ(host.articleTypeDialogs, 1);
    EXPECT_EQ(host.caption, QStringLiteral("开始下载"));
    EXPECT_TRUE(host.lines.status.isEmpty());

    host.check2 = false;
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/a")));
    // Nothing is checked, so the run ends at once without a failure, which is enough to close the
    // window.
    list.setChecked(1, false);
    runtime.closeWhenFinished = true;
    runPress();
    EXPECT_EQ(host.lines.status, QStringList{QStringLiteral("全部文件下载完毕！")});
    EXPECT_EQ(host.exits, 1);

    // A plain file where a folder is needed: "sub" cannot be made below it, whatever the user's
    // rights.
    QFile blocker(test::homeDir() + QStringLiteral("/file"));
    blocker.open(QIODevice::WriteOnly);
    host.folderBox = test::homeDir() + QStringLiteral("/file/sub");
    runPress();
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("创建文件夹出错！")});
    EXPECT_EQ(host.focusRequests, 1);
    // The refused path is cleared from the box, and the focus request above lets the user type
    // another.
    EXPECT_EQ(host.folderBox, QString());
}

TEST_F(DownloadRunTest, AnalysisSeamCanEndAnItemNotDownloaded)
{
    add(QStringLiteral("a"), nginx.url(QStringLiteral("/a.zip")), QStringLiteral("zip"));
    host.check3 = true;
    // Stands in for the analysis of the item. Marking its size as missing ends it as not
    // downloaded, a state of its own that does not count as a failure.
    host.onVerify = [&](int index) { list.setSubItem(index, SizeColumn, itemtexts::sizeMissing); };
    runPress();
    EXPECT_EQ(state(1), itemtexts::stateNotDownloaded);
    EXPECT_FALSE(run.hadFailures());
}

// Names are measured in bytes, not characters, and a cut must not split a character.
TEST_F(DownloadRunTest, LongNamesAreCutToFitTheNumberAndTheExtension)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("f.zip"), "f"));
    const QString chinese(90, QChar(0x4E2D));    // 270 bytes, cut to 249 by the 250-byte rule
    const QString ascii(250, QLatin1Char('a'));  // 250 bytes
    add(chinese, nginx.url(QStringLiteral("/f.zip")), QStringLiteral("zip"));
    add(chinese, nginx.url(QStringLiteral("/f.zip?again")), QStringLiteral("zip"));
    add(ascii, nginx.url(QStringLiteral("/f.zip?page")), QStringLiteral("shtml"));
    runPress();

    EXPECT_EQ(states(), QStringList(3, itemtexts::stateDownloaded));
    // The numbers add up as follows. 249 letters and ".shtml" make 255. 83 characters of 3 bytes
    // and ".zip" make 253. With "[001]" 83 characters would make 258, so one more is cut and 82
    // give 246 + 5 + 4 = 255.
    QStringList expected{QString(249, QLatin1Char('a')) + QStringLiteral(".shtml"),
                         QString(83, QChar(0x4E2D)) + QStringLiteral(".zip"),
                         QString(82, QChar(0x4E2D)) + QStringLiteral("[001].zip")};
    expected.sort();
    EXPECT_EQ(filesIn(save), expected) << "each name fits in 255 bytes";
}

TEST_F(DownloadRunTest, FileTypesAreNoWildcardsAndControlCharactersNeverReachAName)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("x.zip"), "new"));
    ASSERT_TRUE(writeFile(save + QStringLiteral("x.zip"), "old"));
    host.clash = ClashPolicy::Skip;
    // Read as a pattern, "x.*" would match the old "x.zip" and the skip policy would pass over the
    // item.
    add(QStringLiteral("x"), nginx.url(QStringLiteral("/x.zip")), QStringLiteral("*"));
    // The question mark is taken out of the type and the rest is kept, so "z?p" becomes "zp".
    add(QStringLiteral("y"), nginx.url(QStringLiteral("/x.zip?y")), QStringLiteral("z?p"));
    // Control characters go from the name and the type alike, leaving "line" and "zip".
    add(QStringLiteral("li\nne\x7f"), nginx.url(QStringLiteral("/x.zip?l")), QStringLiteral("\tzi\rp\x01"));
    runPress();

    EXPECT_EQ(states(), QStringList(3, itemtexts::stateDownloaded));
    EXPECT_EQ(filesIn(save), (QStringList{"line.zip", "x.htm", "x.zip", "y.zp"}))
        << "a type of wildcards is no type: the page is fetched, not skipped for x.zip";
    EXPECT_EQ(readFile(save + QStringLiteral("x.htm")), "new");
    EXPECT_EQ(readFile(save + QStringLiteral("x.zip")), "old");
}

// Served as UTF-8 under a <meta> that says gbk, a page was stored as it came and opened garbled from disk.
TEST_F(DownloadRunTest, ASavedPageDeclaresTheCharsetItCameIn)
{
    QStringList contents;
    // Takes the place of the real library and keeps the text it is given; returning true reports
    // the page as stored.
    run.setInfoLibraryWriter([&](const QString&, const QString&, const QString& content, const QString&) {
        contents << content;
        return true;
    });
    const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>新闻</title></head>"
                                        "<body>简体中文的内容</body></html>");
    // The same text in two encodings: here UTF-8 bytes that contradict the page's own <meta>,
    // below GBK bytes that agree with it.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("p.htm"), html.toUtf8()));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("g.htm"), QByteArray(QStringEncoder("GBK").encode(html))));
    host.check2 = true;
    runtime.showPagePictures = true;
    add(QStringLiteral("p"), nginx.url(QStringLiteral("/utf8/p.htm")), QStringLiteral("htm"));
    add(QStringLiteral("g"), nginx.url(QStringLiteral("/g.htm")), QStringLiteral("htm"));
    runPress();

    EXPECT_EQ(states(), QStringList(2, itemtexts::stateDownloaded));
    const QByteArray saved = readFile(save + QStringLiteral("p.htm"));
    const QByteArray ref = " <Base href='" + nginx.url(QStringLiteral("/utf8/p.htm")).toUtf8() + "' target='_blank'> ";
    // The first 12 characters are the html and head tags and the next 20 the old <meta>, so the
    // page goes on unchanged from 32.
    EXPECT_EQ(saved, "<html><head>" + ref + "<meta charset=\"utf-8\">" + html.mid(32).toUtf8())
        << "the page's bytes as they came, its <meta> saying what they are";
    const QByteArray gbkPage = QStringEncoder("GBK").encode(html);
    const QByteArray gbkRef = " <Base href='" + nginx.url(QStringLiteral("/g.htm")).toUtf8() + "' target='_blank'> ";
    EXPECT_EQ(readFile(save + QStringLiteral("g.htm")), gbkPage.left(12) + gbkRef + gbkPage.mid(12))
        << "a page served without a charset keeps its own";
    ASSERT_EQ(contents.size(), 2);
    // Both pages reach the library as readable text, so each was decoded by the charset it really
    // came in.
    for (const QString& content : contents)
        EXPECT_TRUE(content.contains(QStringLiteral("简体中文的内容"))) << content.toStdString();
}

// Covers what counts as success when a page goes to the library, to the folder or to both.
TEST_F(DownloadRunTest, TheInfoLibraryAloneFailsAPageItCannotTake)
{
    QStringList stored;
    run.setInfoLibraryWriter([&](const QString& name, const QString&, const QString&, const QString&) {
        stored << name;
        return true;
    });
    ASSERT_TRUE(nginx.addFile(QStringLiteral("small.htm"), "<html>small</html>"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.htm"), "<html>" + QByteArray(400000, 'b') + "</html>"));
    // check1 saves to the folder and check2 to the library; with the first off, the library is the
    // only place a page can go.
    host.check1 = false;
    host.check2 = true;
    add(QStringLiteral("small"), nginx.url(QStringLiteral("/small.htm")), QStringLiteral("htm"));
    add(QStringLiteral("big"), nginx.url(QStringLiteral("/big.htm")), QStringLiteral("htm"));
    runPress();

    EXPECT_EQ(states(), (QStringList{itemtexts::stateDownloaded, itemtexts::stateFailed}));
    EXPECT_EQ(stored, QStringList{QStringLiteral("small")}) << "the library takes pages below 300,000 bytes";

    // With the folder as well, the large page is placed and the item counts as downloaded.
    host.check1 = true;
    // Only the large page is run again, and this time the placed file is enough although the
    // library's limit has not changed.
    list.setChecked(2, true);
    runPress();
    EXPECT_EQ(state(2), itemtexts::stateDownloaded);
    EXPECT_TRUE(QFileInfo::exists(save + QStringLiteral("big.htm")));
}
