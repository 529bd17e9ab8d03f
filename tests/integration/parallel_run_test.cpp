#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RecordingRunHost.h"
#include "RunRig.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/Dispatch.h"
#include "core/download/DownloadRun.h"
#include "core/download/Transfer.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {
// A web server that answers each request after a pause and counts how many connections it holds
// open at once.
class CountingServer : public QObject {
public:
    CountingServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++open_;
                most = std::max(most, open_);
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --open_;
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, this, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    QTimer::singleShot(
                        30, socket, [socket] { socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"); });
                });
            }
        });
    }
    QString url(int n) const { return QStringLiteral("http://127.0.0.1:%1/f%2.zip").arg(server_.serverPort()).arg(n); }
    int most = 0;

private:
    QTcpServer server_;
    int open_ = 0;
};

// The same-file question as the window asks it: modal, so events run while it is open.
class AskingHost : public RecordingRunHost {
public:
    std::function<void()> whileAsked;
    int depth = 0, deepest = 0;
    SameFileChoice askSameFile(const SameFileChoice& current) override
    {
        deepest = std::max(deepest, ++depth);
        if (whileAsked)
            whileAsked();
        --depth;
        return RecordingRunHost::askSameFile(current);
    }
};

class ParallelRunTest : public ::testing::Test, protected RunRig<AskingHost> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
        host.limits.items = 8;
    }
    int add(const QString& name, const QString& url) { return RunRig::add(name, url, QStringLiteral("zip")); }
    int downloading() const { return int(states().count(itemtexts::stateDownloading)); }

    NginxServer nginx;
};
}  // namespace

// The later of two items with one target waits for the earlier and then meets the clash policy as
// it would one at a time, however much sooner its own transfer would end.
TEST_F(ParallelRunTest, TwoItemsWithOneTarget)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("first.zip"), patternBytes(20000)));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("second.zip"), "second"));
    const struct {
        ClashPolicy policy;
        QStringList files;
    } cases[] = {{ClashPolicy::Rename, {"a.zip", "a[001].zip"}}, {ClashPolicy::Skip, {"a.zip"}}};
    for (const auto& c : cases) {
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        list.clear();
        host.clash = c.policy;
        add(QStringLiteral("a"), nginx.url(QStringLiteral("/slow/first.zip")));
        add(QStringLiteral("a"), nginx.url(QStringLiteral("/second.zip")));
        run.press();
        dispatch.temporaryFile().remove();

        EXPECT_EQ(states(), QStringList(2, itemtexts::stateDownloaded));
        EXPECT_EQ(filesIn(save), c.files);
        EXPECT_EQ(readFile(save + QStringLiteral("a.zip")), patternBytes(20000)) << "the first in the list";
        if (c.policy == ClashPolicy::Rename) {
            EXPECT_EQ(readFile(save + QStringLiteral("a[001].zip")), "second");
        }
    }
}

// The same-file question is asked for one item at a time while the other transfers go on.
TEST_F(ParallelRunTest, TheQuestionWhileOtherItemsTransfer)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("same.zip"), "same"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.zip"), patternBytes(48000)));
    const int slow = add(QStringLiteral("slow"), nginx.url(QStringLiteral("/slow/slow.zip")));
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("a"), nginx.url(QStringLiteral("/same.zip?%1").arg(i)));
    int progressedWhileAsked = 0;
    host.whileAsked = [&] {
        // The window's dialog waits for the user; the slow transfer goes on meanwhile.
        if (list.item(slow).state() != itemtexts::stateDownloading)
            return;
        const QString before = list.item(slow).size();
        Wait(nullptr).stopWhen([&] { return list.item(slow).size() != before; }).timeout(10s).exec();
        progressedWhileAsked += list.item(slow).size() != before;
    };
    run.press();

    EXPECT_EQ(states(), QStringList(5, itemtexts::stateDownloaded));
    EXPECT_EQ(host.sameFileQuestions, 2) << "a[002] and a[003] have the size of the copy before them";
    EXPECT_EQ(host.deepest, 1) << "never two questions at once";
    EXPECT_GE(progressedWhileAsked, 1);
    EXPECT_EQ(filesIn(save).filter(QStringLiteral("a")).size(), 4);
}

// A confirmed stop ends every running item at once: each fails and nothing is placed. What an item
// received is kept for the next run, as its size column tells; no other file is left once the exit
// removed the one temporary file a stopped item leaves.
TEST_F(ParallelRunTest, AStopWithEightInFlight)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.zip"), patternBytes(200000)));
    for (int i = 0; i < 8; ++i)
        add(QString::number(i), nginx.url(QStringLiteral("/slow/big.zip?%1").arg(i)));
    add(QStringLiteral("never"), nginx.url(QStringLiteral("/slow/big.zip?never")));
    host.answers = {true};
    bool pressed = false;
    host.lines.onProgress = [&](qint64 value) {
        if (value > 1 && downloading() == 8 && !pressed) {
            pressed = true;
            run.press();
        }
    };
    run.press();

    EXPECT_TRUE(pressed);
    QStringList expected(8, itemtexts::stateFailed);
    expected << QString();
    EXPECT_EQ(states(), expected);
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("下载中断！"));
    EXPECT_FALSE(activity.isDownloading);
    dispatch.temporaryFile().remove();  // as the exit does
    int kept = 0;
    for (int i = 1; i <= 8; ++i)
        kept += list.item(i).size().startsWith(QStringLiteral("已下载 ")) ? 1 : 0;
    EXPECT_GE(kept, 1);
    EXPECT_EQ(filesIn(save).size(), kept) << filesIn(save).join(' ').toStdString();
}

// Items removed during a parallel run, one on its way and one still waiting, leave the rest to go
// on; each item is found by its key.
TEST_F(ParallelRunTest, RemovalOfItemsDuringAParallelRun)
{
    host.limits.items = 3;
    ASSERT_TRUE(nginx.addFile(QStringLiteral("f.zip"), patternBytes(20000)));
    for (const char* n : {"1", "2", "3", "4", "5", "6"})
        add(QString::fromLatin1(n), nginx.url(QStringLiteral("/slow/f.zip?") + QString::fromLatin1(n)));
    bool removed = false;
    host.lines.onProgress = [&](qint64) {
        if (downloading() == 3 && list.item(1).state() == itemtexts::stateDownloading && !removed) {
            removed = true;
            list.remove(5);  // "5", not started yet
            list.remove(1);  // "1", on its way
        }
    };
    run.press();

    ASSERT_TRUE(removed);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(states(), QStringList(4, itemtexts::stateDownloaded));
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("全部文件下载完毕！"));
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("5.zip"))) << "a removed item is not fetched";
    for (const char* n : {"2", "3", "4", "6"})
        EXPECT_EQ(readFile(save + QString::fromLatin1(n) + QStringLiteral(".zip")), patternBytes(20000)) << n;
}

// Every connection of the run to one host and port counts against the cap per site.
TEST_F(ParallelRunTest, TheCapPerSite)
{
    const struct {
        int perSite;
        int most, fewest;
    } cases[] = {{3, 3, 3}, {16, 12, 6}};
    for (const auto& c : cases) {
        CountingServer server;
        list.clear();
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        host.limits = {12, c.perSite, 1, 0, {}};
        for (int i = 0; i < 12; ++i)
            add(QString::number(i), server.url(i));
        run.press();
        EXPECT_EQ(states(), QStringList(12, itemtexts::stateDownloaded)) << c.perSite;
        EXPECT_LE(server.most, c.most) << c.perSite;
        EXPECT_GE(server.most, c.fewest) << c.perSite;
    }
}

// A run that runs out of file descriptors tells the window once, on its error and status lines,
// and goes on with fewer connections: every item comes in whole.
TEST_F(ParallelRunTest, OutOfFileDescriptorsTheRunGoesOnWithFewerConnections)
{
    QList<QByteArray> bodies;
    for (int i = 1; i <= 4; ++i) {
        bodies << patternBytes(8 * 1024 * 1024 + i);
        ASSERT_TRUE(nginx.addFile(QStringLiteral("f%1.zip").arg(i), bodies.last()));
        add(QStringLiteral("f%1").arg(i), nginx.url(QStringLiteral("/f%1.zip").arg(i)));
    }
    host.limits.items = 4;
    host.limits.segments = 16;
    host.limits.perSite = 16;
    // UBSan checks the type of a virtual call through a pipe the first time it meets it, which it
    // cannot make with every descriptor taken: the lines are written once before.
    DownloadUi& lines = host;
    lines.setErrorLine({});
    lines.setStatusLine({});
    // Room for the four files and a few connections beside what this process holds open now.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const rlimit few{rlim_t(QDir(QStringLiteral("/proc/self/fd")).count() + 12), before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    run.press();
    ::setrlimit(RLIMIT_NOFILE, &before);
    dispatch.temporaryFile().remove();

    const QString notice = QStringLiteral("打开的文件太多，已减少同时连接");
    EXPECT_EQ(states(), QStringList(4, itemtexts::stateDownloaded));
    EXPECT_EQ(host.lines.error.count(notice), 1) << host.lines.error.join(u'|').toStdString();
    EXPECT_EQ(host.lines.status.count(notice), 1);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(readFile(save + QStringLiteral("f%1.zip").arg(i)), bodies[i - 1]) << i;
    }
}
