#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RecordingRunHost.h"
#include "RunRig.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/RunLines.h"
#include "core/download/DownloadRun.h"
#include "core/fetch/Transfer.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QSet>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {
// A web server that answers each request after a pause (keeping the connection) and counts how
// many connections it holds open at once, and how many requests it is answering at once.
class CountingServer : public QObject {
public:
    explicit CountingServer(int bodyBytes = 5, int pauseMs = 30) : answer_(answer(bodyBytes))
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this, pauseMs] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++open_;
                most = std::max(most, open_);
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --open_;
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, pauseMs] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    mostAnswering = std::max(mostAnswering, ++answering_);
                    QTimer::singleShot(pauseMs, socket, [this, socket] {
                        --answering_;
                        socket->write(answer_);
                    });
                });
            }
        });
    }
    QString url(int n) const { return QStringLiteral("http://127.0.0.1:%1/f%2.zip").arg(server_.serverPort()).arg(n); }
    quint16 port() const { return server_.serverPort(); }
    int most = 0;
    int mostAnswering = 0;

private:
    static QByteArray answer(int bodyBytes)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n" +
               QByteArray(bodyBytes, 'h');
    }

    const QByteArray answer_;
    QTcpServer server_;
    int open_ = 0;
    int answering_ = 0;
};

// Records what the run writes into the items' size column, as a view of the list would see it.
class SizeColumnRecorder : public ListObserver {
public:
    explicit SizeColumnRecorder(const DownloadList& list) : list_(list) {}
    QStringList written;
    void beginInsert(int, int) override {}
    void endInsert() override {}
    void beginRemove(int, int) override {}
    void endRemove() override {}
    void beginReset() override {}
    void endReset() override {}
    void itemsChanged(int, int, int) override {}
    void ensureVisible(int) override {}
    void cellChanged(int row, int column) override
    {
        if (column == SizeColumn)
            written << list_.item(row + 1).size();
    }

private:
    const DownloadList& list_;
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
        runPress();
        run.temporaryFile().remove();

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
    runPress();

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
            press.press();
        }
    };
    runPress();

    EXPECT_TRUE(pressed);
    QStringList expected(8, itemtexts::stateFailed);
    expected << QString();
    EXPECT_EQ(states(), expected);
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("下载中断！"));
    EXPECT_FALSE(activity.isDownloading);
    run.temporaryFile().remove();  // as the exit does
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
    runPress();

    ASSERT_TRUE(removed);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(states(), QStringList(4, itemtexts::stateDownloaded));
    EXPECT_EQ(host.lines.status.last(), QStringLiteral("全部文件下载完毕！"));
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("5.zip"))) << "a removed item is not fetched";
    for (const char* n : {"2", "3", "4", "6"})
        EXPECT_EQ(readFile(save + QString::fromLatin1(n) + QStringLiteral(".zip")), patternBytes(20000)) << n;
}

// Every connection of the run to one host and port counts against the cap per site; with none
// (0, "不限") a site gets as many as the run has items at once.
TEST_F(ParallelRunTest, TheCapPerSite)
{
    const struct {
        int perSite;
        int most, fewest;
    } cases[] = {{3, 3, 3}, {16, 12, 6}, {0, 12, 6}};
    for (const auto& c : cases) {
        CountingServer server;
        list.clear();
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        host.limits = {12, c.perSite, 1, 0, {}};
        for (int i = 0; i < 12; ++i)
            add(QString::number(i), server.url(i));
        runPress();
        EXPECT_EQ(states(), QStringList(12, itemtexts::stateDownloaded)) << c.perSite;
        EXPECT_LE(server.most, c.most) << c.perSite;
        EXPECT_GE(server.most, c.fewest) << c.perSite;
    }
}

// The items that follow take the connections the ones before them left: a run of many small files
// at -j 16 opens no more than 16, also while most items are naming or placing their files.
TEST_F(ParallelRunTest, LaterItemsTakeTheConnectionsEarlierOnesLeft)
{
    host.limits = {16, 0, 1, 0, {}};
    for (int i = 0; i < 400; ++i)
        add(QString::number(i), nginx.url(QStringLiteral("/connection?%1").arg(i)));
    runPress();
    EXPECT_EQ(states(), QStringList(400, itemtexts::stateDownloaded));
    QSet<QByteArray> connections;
    for (const QString& name : filesIn(save))
        connections.insert(readFile(save + name));
    EXPECT_LE(connections.size(), 16);
}

// A run finds each item by its key, not by a scan of the list: a long run at -j 8 looks at a few
// items per item, also when an item above those on their way leaves the list.
TEST_F(ParallelRunTest, ItemsAreFoundWithoutAScan)
{
    constexpr int n = 2000;
    std::vector<NewItem> items;
    for (int i = 0; i < n; ++i) {
        const QString url = nginx.url(QStringLiteral("/none/%1.zip").arg(i));
        items.push_back({url + QString::number(i), QString::number(i), url, QStringLiteral("zip")});
    }
    list.addMany(items);
    list.setAllChecks(true);
    bool removed = false;
    events.onEnd = [&](const ItemStatus&) {
        if (!removed && list.count() > 100) {
            removed = true;
            list.remove(1);  // every item on its way moves up by one
        }
    };
    runPress();

    EXPECT_TRUE(removed);
    EXPECT_EQ(states(), QStringList(n - 1, itemtexts::stateFailed));
    EXPECT_LE(list.itemsLookedAt(), 20 * n) << "a scan would look at about n * n / 2";
}

// A cap lowered after a run holds at the next press, although the connections of the run before
// are still open to be used again.
TEST_F(ParallelRunTest, ALoweredCapPerSiteHoldsAtTheNextPress)
{
    CountingServer server;
    for (int perSite : {16, 4}) {
        list.clear();
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        server.mostAnswering = 0;
        host.limits = {16, perSite, 1, 0, {}};
        for (int i = 0; i < 16; ++i)
            add(QString::number(i), server.url(i));
        runPress();
        EXPECT_EQ(states(), QStringList(16, itemtexts::stateDownloaded)) << perSite;
        EXPECT_LE(server.mostAnswering, perSite) << perSite;
    }
}

// A parallel run, even of one item, ends as a run one at a time ends: the end's or the stop's text,
// 0 KB, an empty bar, no connection; nothing of the items on their way is written after it.
TEST_F(ParallelRunTest, TheWindowsLinesAtTheEnd)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.zip"), patternBytes(200000)));
    CountingServer quick(2000);
    CountingServer unhurried(5, 200);
    const struct {
        bool stop;
        int items;
        QString status;
    } cases[] = {{false, 1, QStringLiteral("全部文件下载完毕！")},
                 {false, 3, QStringLiteral("全部文件下载完毕！")},
                 {true, 4, QStringLiteral("下载中断！")}};
    for (const auto& c : cases) {
        list.clear();
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        host.limits.items = 4;
        for (int i = 0; i < c.items; ++i)
            add(QString::number(i), c.stop ? nginx.url(QStringLiteral("/slow/big.zip?%1").arg(i)) : quick.url(i));
        bool pressed = false;
        host.answers = {true};
        host.lines.onProgress = [&](qint64 value) {
            if (c.stop && value > 1 && downloading() == c.items && !pressed) {
                pressed = true;
                press.press();
            }
        };
        runPress();
        host.lines.onProgress = nullptr;
        EXPECT_EQ(host.lines.status.last(), c.status);
        EXPECT_EQ(host.lines.size.last(), QStringLiteral("0 KB")) << c.items;
        EXPECT_EQ(host.lines.value.last(), 0) << c.items;
        EXPECT_EQ(host.lines.connection.last(), QString()) << c.items;

        // The next run goes one item at a time, long enough for anything still due to come.
        const qsizetype before = host.lines.status.size();
        host.limits.items = 1;
        add(QStringLiteral("next"), unhurried.url(c.items));
        runPress();
        for (qsizetype k = before; k < host.lines.status.size(); ++k)
            EXPECT_FALSE(host.lines.status[k].startsWith(QStringLiteral("正在同时下载")))
                << c.items << ' ' << host.lines.status[k].toStdString();
    }
}

// The window's lines tell of the whole run: the items ended of all it is to handle, the bytes of
// all of them, a bar that never goes back; the connections held, per site; and an item whose
// transfer waits for a connection says so in its size column.
TEST_F(ParallelRunTest, TheWholeRunsProgressAndTheConnections)
{
    CountingServer server(2000);
    host.limits = {3, 1, 1, 0, {}};
    for (int i = 0; i < 12; ++i)
        add(QString::number(i), server.url(i));
    SizeColumnRecorder sizes(list);
    list.setObserver(&sizes);
    runPress();
    list.setObserver(nullptr);

    EXPECT_EQ(states(), QStringList(12, itemtexts::stateDownloaded));
    EXPECT_GE(sizes.written.count(QStringLiteral("等待连接")), 2) << "those that wait for the one connection";
    EXPECT_EQ(server.most, 1);
    QStringList counted = host.lines.connection.filter(QStringLiteral("已连接"));
    ASSERT_FALSE(counted.isEmpty());
    counted.removeDuplicates();
    EXPECT_EQ(counted, QStringList{QStringLiteral(" 已连接：127.0.0.1:%1(1)").arg(server.port())})
        << "connections, not items";

    // "已完成 2/12，4.00 KB": what ended, of all twelve, and the bytes of all of them so far.
    const QRegularExpression whole(QStringLiteral("^已完成 (\\d+)/12，([\\d.]+) KB$"));
    int lastDone = 0;
    double lastKb = 0;
    int told = 0;
    for (const QString& line : host.lines.size) {
        const QRegularExpressionMatch m = whole.match(line);
        if (!m.hasMatch())
            continue;
        ++told;
        EXPECT_GE(m.captured(1).toInt(), lastDone) << line.toStdString();
        EXPECT_GE(m.captured(2).toDouble(), lastKb) << line.toStdString();
        lastDone = m.captured(1).toInt();
        lastKb = m.captured(2).toDouble();
    }
    EXPECT_GE(told, 2) << host.lines.size.join('|').toStdString();
    EXPECT_GE(lastDone, 4) << "the count goes on past the first group";
    EXPECT_GE(lastKb, 8.0) << "the bytes of the items ended count too";
    EXPECT_TRUE(host.lines.maximum.contains(12000)) << "the bar counts the twelve items";
    for (qsizetype k = 1; k + 1 < host.lines.value.size(); ++k)
        EXPECT_GE(host.lines.value[k], host.lines.value[k - 1]) << "the bar never goes back, " << k;
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(list.item(i).size(), QString()) << "what the column held before: " << i;
}

// Items that may end under one name settle in list order, however soon each transfer ends: eight at
// once give the names one at a time gives (the files of each case). The first item of each list
// is the slowest.
TEST_F(ParallelRunTest, NamesAsOneAtATimeGivesThem)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.php"), patternBytes(17000)));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.zip"), patternBytes(17000)));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("quick.php"), "quick"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("quicker.php"), "quicker"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("quick.zip"), "quick"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("quicker.zip"), "quicker"));
    const QString tree = QStringLiteral("127.0.0.1:%1/slow/").arg(nginx.port());
    const struct {
        const char* what;
        NameSource names;
        bool tree;
        std::vector<std::pair<QString, QString>> items;  // link name, path
        QStringList files;                               // as one at a time names them
    } cases[] = {
        {"names the server gives",
         NameSource::FileName,
         false,
         {{"1", "/slow-named/slow.php"}, {"2", "/named/quick.php"}, {"3", "/named/quicker.php"}},
         {"报告.pdf", "报告[001].pdf", "报告[002].pdf"}},
        {"a name that is a numbered one",
         NameSource::LinkName,
         false,
         {{"a", "/slow/slow.zip"}, {"a", "/quick.zip"}, {"a[001]", "/quicker.zip"}},
         {"a.zip", "a[001].zip", "a[001][001].zip"}},
        {"one folder written two ways",
         NameSource::LinkName,
         true,
         {{"x", "/slow/slow.zip"}, {"x", "/slow//quick.zip"}},
         {tree + "x.zip", tree + "x[001].zip"}},
    };
    for (const auto& c : cases) {
        list.clear();
        QDir(save).removeRecursively();
        QDir().mkpath(save);
        host.names = c.names;
        host.check5 = c.tree;
        for (const auto& [name, path] : c.items)
            add(name, nginx.url(path));
        runPress();
        run.temporaryFile().remove();
        EXPECT_EQ(states(), QStringList(int(c.items.size()), itemtexts::stateDownloaded)) << c.what;
        QStringList files;
        for (QDirIterator it(save, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(save).relativeFilePath(it.next());
        files.sort();
        QStringList expected = c.files;
        expected.sort();
        EXPECT_EQ(files, expected) << c.what;
        EXPECT_EQ(readFile(save + c.files[0]), patternBytes(17000)) << c.what << ": the first";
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
    runPress();
    ::setrlimit(RLIMIT_NOFILE, &before);
    run.temporaryFile().remove();

    const QString notice = QStringLiteral("打开的文件太多，已减少同时连接");
    EXPECT_EQ(states(), QStringList(4, itemtexts::stateDownloaded));
    EXPECT_EQ(host.lines.error.count(notice), 1) << host.lines.error.join(u'|').toStdString();
    EXPECT_EQ(host.lines.status.count(notice), 1);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(readFile(save + QStringLiteral("f%1.zip").arg(i)), bodies[i - 1]) << i;
    }
}
