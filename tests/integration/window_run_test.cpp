#include "DialogWatcher.h"
#include "EventLoop.h"
#include "KeptFiles.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "ScriptedFtpServer.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/base/Activity.h"
#include "core/base/LocalTimeAlarm.h"
#include "core/base/Wait.h"
#include "core/desktop/InstanceChannel.h"
#include "core/download/Records.h"
#include "core/download/SpeedLimit.h"
#include "core/download/TemporaryFile.h"
#include "core/list/ItemTexts.h"
#include "core/list/KeptShares.h"
#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"
#include "core/store/DownloadLibrary.h"
#include "core/store/RunReports.h"
#include "gui/app/DesktopWiring.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/download/sizeOK.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;
using namespace std::chrono_literals;

namespace {
// The window with a save folder of the test's own and an nginx to download from.
class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning());
        // Stored before the window is built, so that the test's own folder is in place whenever
        // the window reads the setting.
        settings::write(keys::saveFolder, save);
        window = std::make_unique<test::TestWindow>();
        // A dialog that came up while the window was being built would otherwise be counted among
        // those of the test.
        ASSERT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
    }

    void add(const QString& name, const QString& path, const QString& type) { addUrl(name, nginx.url(path), type); }
    void addUrl(const QString& name, const QString& url, const QString& type)
    {
        const int i = window->state().list.add(url + name, name, url, type);
        window->state().list.setChecked(i, true);
    }
    QPushButton* command1() const { return window->controls().Command1; }
    // A press of the start button, and the run it starts to its end.
    void pressStart()
    {
        command1()->click();
        test::waitForTheRun(*window);
    }

    // Ends in a slash, so the tests append file names to it directly.
    const QString save = test::homeDir() + QStringLiteral("/save/");
    test::NginxServer nginx;
    DialogWatcher watcher;
    // Declared last and so destroyed first, before the watcher and nginx. Two tests reset it
    // earlier to time its destruction.
    std::unique_ptr<test::TestWindow> window;
};
}  // namespace

TEST_F(WindowRunTest, StartButtonDownloadsTheCheckedItems)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "a"));
    add(QStringLiteral("a"), QStringLiteral("/a.zip"), QStringLiteral("zip"));
    add(QStringLiteral("b"), QStringLiteral("/b.zip"), QStringLiteral("zip"));
    window->controls().Combo1->setEditText(test::homeDir() + QStringLiteral("/new/folder"));
    pressStart();

    EXPECT_EQ(window->state().list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(window->state().list.item(2).state(), itemtexts::stateFailed);
    EXPECT_EQ(window->controls().Label5->text(), QStringLiteral("全部文件下载完毕！"));
    EXPECT_EQ(window->controls().Label10->text(), QStringLiteral("0 KB"));
    EXPECT_EQ(command1()->text(), QStringLiteral("开始下载"));
    EXPECT_EQ(window->controls().Label23->text(), QStringLiteral("0")) << "the counters follow every item";
    EXPECT_EQ(window->controls().Combo1->currentText(), test::homeDir() + QStringLiteral("/new/folder/"));
    EXPECT_TRUE(QFile::exists(test::homeDir() + QStringLiteral("/new/folder/a.zip")));
    EXPECT_TRUE(watcher.messages.empty());
}

// The window's run is in the report once it ended, written by a connection of its own: the window's
// connection reads it.
TEST_F(WindowRunTest, ARunsEndIsWrittenToTheReport)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "abc"));
    add(QStringLiteral("a"), QStringLiteral("/a.zip"), QStringLiteral("zip"));
    add(QStringLiteral("b"), QStringLiteral("/b.zip"), QStringLiteral("zip"));
    pressStart();
    store::Database& db = window->state().db;
    QTimer poll;  // the write ends on another thread
    poll.start(20);
    const auto reported = [&db] {
        const auto runs = store::readReportRuns(db);
        return runs && !runs->empty();
    };
    ASSERT_EQ(Wait(nullptr).stopWhen(reported).timeout(10s).exec(), WaitEnd::Stopped);
    const auto items = store::readReportItems(db, store::readReportRuns(db)->front().number);
    ASSERT_TRUE(items && items->size() == 2);
    EXPECT_EQ((*items)[0].linkName, QStringLiteral("a"));
    EXPECT_EQ((*items)[0].cause, Cause::None);
    EXPECT_EQ((*items)[0].bytes, 3);
    EXPECT_EQ((*items)[0].target, save + QStringLiteral("a.zip"));
    EXPECT_EQ((*items)[1].cause, Cause::NotFound);
    EXPECT_EQ((*items)[1].httpStatus, 404);
    EXPECT_TRUE(watcher.messages.empty());
}

// HTTPS items go as web items do, trusting the setting's certificates beside the system's; the error
// line tells a refused one's cause first.
TEST_F(WindowRunTest, HttpsItemsTrustTheCertificatesOfTheSetting)
{
    test::NginxServer secure(test::NginxServer::Tls::On);
    ASSERT_TRUE(secure.isRunning());
    ASSERT_TRUE(secure.addFile(QStringLiteral("a.zip"), "a"));
    settings::write(keys::caCertificates, test::NginxServer::caFile());
    addUrl(QStringLiteral("a"), secure.httpsUrl(QStringLiteral("/a.zip")), QStringLiteral("zip"));
    addUrl(QStringLiteral("b"), secure.httpsUrl(QStringLiteral("/a.zip"), test::NginxServer::Certificate::Expired),
           QStringLiteral("zip"));
    pressStart();

    EXPECT_EQ(window->state().list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(test::readFile(save + QStringLiteral("a.zip")), "a");
    EXPECT_EQ(window->state().list.item(2).state(), itemtexts::stateFailed);
    EXPECT_EQ(window->controls().Label2->text(),
              QStringLiteral("服务器证书已过期：60:SSL certificate problem: certificate has expired/libcurl"));
}
TEST_F(WindowRunTest, StopQuestionAndExitRefusalDuringARun)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), QByteArray(300000, 's')));
    add(QStringLiteral("slow"), QStringLiteral("/slow/slow.bin"), QStringLiteral("bin"));
    bool pressed = false;
    QObject::connect(window->controls().ProgressBar1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value <= 1 || pressed)
            return;
        pressed = true;
        window->controls().Command2->click();  // exit: refused while the run is active
        watcher.answer(QMessageBox::Yes);
        command1()->click();  // "停止下载": confirmed
    });
    pressStart();

    EXPECT_EQ(watcher.texts(), (QStringList{QStringLiteral("请先停止下载方可退出！"),
                                            QStringLiteral("数据传输中. 你要取消数据传输吗?")}));
    EXPECT_EQ(window->state().list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(window->controls().Label5->text(), QStringLiteral("下载中断！"));
    EXPECT_EQ(command1()->text(), QStringLiteral("开始下载"));
    EXPECT_FALSE(window->state().activity.isDownloading);
    EXPECT_FALSE(window->state().exitRequested) << "the refused exit asked for nothing";
}

TEST_F(WindowRunTest, InfoLibraryAsksForTheArticleTypeAndStoresThePage)
{
    ASSERT_EQ(store::createArticleType(window->state().db, QStringLiteral("news")), store::TypeEdit::Done);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("p.htm"), "<html><head><title>t</title></head>页</html>"));
    add(QStringLiteral("页面"), QStringLiteral("/p.htm"), QStringLiteral("htm"));
    window->controls().Check2->click();
    window->controls().Check1->click();  // the info library alone
    int dialogs = 0;
    watcher.onDialog = [&](QDialog* dialog) {
        ++dialogs;
        dialog->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("NEWS"));
        dialog->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    };
    pressStart();

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(window->state().runtime.currentArticleType, QStringLiteral("NEWS"));
    EXPECT_EQ(window->state().list.item(1).state(), itemtexts::stateDownloaded);
    const auto records = store::readRecords(window->state().db, store::tables::infoLibrary);
    ASSERT_TRUE(records && records->size() == 1);
    EXPECT_EQ((*records)[0][1], QStringLiteral("页面"));
    EXPECT_EQ((*records)[0][2], nginx.url(QStringLiteral("/p.htm")));
    EXPECT_TRUE((*records)[0][3].contains(QStringLiteral("<Base href=")));
    EXPECT_EQ((*records)[0][4], QStringLiteral("NEWS"));
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("页面.htm"))) << "nothing placed in the folder";
}

TEST_F(WindowRunTest, SameFileDialogHoldsItsChoiceForTheRun)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("same.zip"), "same"));
    for (const char* q : {"", "?2", "?3", "?4"})
        add(QStringLiteral("a"), QStringLiteral("/same.zip") + QString::fromLatin1(q), QStringLiteral("zip"));
    int asked = 0;
    watcher.onDialog = [&](QDialog* dialog) {
        auto* dlg = qobject_cast<sizeOK*>(dialog);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("操作确认"));
        ++asked;
        dlg->findChild<QRadioButton*>(QStringLiteral("Option2"))->setChecked(true);  // "总是跳过"
        dlg->findChild<QPushButton*>(QStringLiteral("Command1"))->click();           // "确定"
    };
    pressStart();

    // a, a[001] differ from nothing before them; a[002] equals a[001]: asked once, "确定" keeps the
    // file (sameFilePolicy is still false) and picks "总是跳过" for the rest of the run.
    EXPECT_EQ(asked, 1);
    QStringList files = QDir(save).entryList(QDir::Files);
    files.sort();
    const QString temporary = QFileInfo(window->temporaryFile().path()).fileName();
    EXPECT_EQ(files, (QStringList{temporary, "a.zip", "a[001].zip", "a[002].zip"}))
        << "the skipped copy stays in the temporary file";
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(window->state().list.item(i).state(), itemtexts::stateDownloaded) << i;

    // The next run loads the dialog afresh: it asks again.
    for (int i = 1; i <= 4; ++i)
        window->state().list.setChecked(i, true);
    watcher.onDialog = [&](QDialog* dialog) {
        ++asked;
        dialog->findChild<QPushButton*>(QStringLiteral("Command3"))->click();  // "跳过"
    };
    pressStart();
    EXPECT_EQ(asked, 5) << "each equal copy is asked about while the choice stays 总是询问我";
}

// A server that delivers the body and then holds back "226" keeps curl inside one of its calls for
// as long as it likes. The stop press is answered all the same, and the exit does not wait either.
TEST_F(WindowRunTest, StopAndExitWhileAnFtpServerHoldsBackItsReplies)
{
    test::ScriptedFtpServer ftp(test::patternBytes(2000), {.withholdsTransferEnd = true, .withholdsQuitAnswer = true});
    addUrl(QStringLiteral("held"), ftp.url(QStringLiteral("/held.bin")), QStringLiteral("bin"));
    bool pressed = false;
    QObject::connect(window->controls().ProgressBar1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value < 2001 || pressed)
            return;
        pressed = true;  // the whole body is shown: curl is at the closing reply
        watcher.answer(QMessageBox::Yes);
        command1()->click();
    });
    QElapsedTimer clock;
    clock.start();
    pressStart();

    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("数据传输中. 你要取消数据传输吗?")});
    EXPECT_EQ(window->state().list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(window->controls().Label5->text(), QStringLiteral("下载中断！"));
    EXPECT_EQ(window->controls().Label2->text(), QStringLiteral("无")) << "stopped, not timed out";
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("held.bin"))) << "nothing half is placed";

    EXPECT_TRUE(test::endsProgram([&] { window->controls().Command2->click(); }));
    window.reset();
    EXPECT_LT(clock.elapsed(), 20000) << "a safety limit, far below the server's 50 seconds";
}

// curl sends QUIT when it closes a connection, at the latest when the window goes.
TEST_F(WindowRunTest, ExitDoesNotWaitForTheAnswerToQuit)
{
    test::ScriptedFtpServer ftp(test::patternBytes(2000), {.withholdsQuitAnswer = true});
    addUrl(QStringLiteral("done"), ftp.url(QStringLiteral("/done.bin")), QStringLiteral("bin"));
    pressStart();
    ASSERT_EQ(window->state().list.item(1).state(), itemtexts::stateDownloaded);
    QElapsedTimer clock;
    clock.start();

    EXPECT_TRUE(test::endsProgram([&] { window->controls().Command2->click(); }));
    window.reset();

    EXPECT_LT(clock.elapsed(), 20000) << "a safety limit, far below the server's 50 seconds";
    EXPECT_EQ(test::readFile(save + QStringLiteral("done.bin")), test::patternBytes(2000));
}

// A press with 定时开始 on waits for its time, says so, and can be cancelled; when the time comes
// the run starts as a press would. The window's clock is set so that the time is near, also on the
// night summer time begins, when the clock skips from 02:00 to 03:00.
TEST_F(WindowRunTest, TimedStartWaitsForItsTimeAndCanBeCancelled)
{
    const test::LocalTimeZone zone(test::berlinTime);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "a"));
    const struct {
        QDateTime now;
        QTime at;
    } cases[] = {
        {QDateTime(QDate(2026, 6, 15), QTime(21, 59, 59, 700)), QTime(22, 0)},
        {QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59, 700)), QTime(3, 0)},
    };
    for (const auto& c : cases) {
        const std::string name = c.now.toString(Qt::ISODateWithMs).toStdString();
        window->state().list.clear();
        QFile::remove(save + QStringLiteral("a.zip"));
        add(QStringLiteral("a"), QStringLiteral("/a.zip"), QStringLiteral("zip"));
        const QString before = window->state().list.item(1).state();
        QElapsedTimer running;
        running.start();
        window->setClock([&] { return c.now.addMSecs(running.elapsed()); });
        if (!window->controls().Check6->isChecked())
            window->controls().Check6->click();
        window->controls().Time1->setTime(c.at);
        EXPECT_TRUE(settings::flag(keys::scheduledStart));
        EXPECT_EQ(settings::read(keys::scheduledStartTime), c.at.toString(QStringLiteral("HH:mm")));

        pressStart();
        EXPECT_EQ(command1()->text(), QStringLiteral("取消定时"));
        EXPECT_EQ(window->controls().Label5->text(),
                  QStringLiteral("定时开始：将于 %1 开始下载").arg(c.at.toString(QStringLiteral("HH:mm"))));
        EXPECT_FALSE(window->controls().Check6->isEnabled());
        EXPECT_FALSE(window->state().activity.isDownloading);
        pressStart();
        EXPECT_EQ(command1()->text(), QStringLiteral("开始下载"));
        EXPECT_EQ(window->controls().Label5->text(), QStringLiteral("定时开始已取消"));
        EXPECT_TRUE(window->controls().Check6->isEnabled());
        // Past the time on the window's own clock: a cancelled start stays cancelled.
        Wait past(nullptr);
        LocalTimeAlarm after([&past] { past.finish(); });
        after.setClock([&] { return c.now.addMSecs(running.elapsed()); });
        after.start(speed::nextTimeOfDay(after.now(), c.at).addMSecs(100));
        past.exec();
        EXPECT_EQ(window->state().list.item(1).state(), before) << name;

        // Pressed again with the clock back where it was, the time is near again.
        running.restart();
        pressStart();
        EXPECT_EQ(command1()->text(), QStringLiteral("取消定时"));
        const auto downloaded = [&] { return window->state().list.item(1).state() == itemtexts::stateDownloaded; };
        EXPECT_EQ(Wait(nullptr).stopWhen(downloaded).timeout(20s).exec(), WaitEnd::Stopped) << name;
        test::waitForTheRun(*window);
        EXPECT_EQ(window->controls().Label5->text(), QStringLiteral("全部文件下载完毕！"));
        EXPECT_EQ(command1()->text(), QStringLiteral("开始下载"));
        EXPECT_TRUE(QFile::exists(save + QStringLiteral("a.zip"))) << name;
        EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
    }
}

// Links handed over to the open window show the share an earlier run kept of their file, as at
// start-up; an item continued to its end then shows no share beside "已经下载", one at a time or
// several at once.
TEST_F(WindowRunTest, KeptSharesOfLinksHandedOverAndOfItemsDownloadedToTheirEnd)
{
    ASSERT_TRUE(nginx.addFile(QStringLiteral("k.zip"), test::patternBytes(10000)));
    DownloadList& list = window->state().list;
    for (int items : {1, 4}) {
        settings::write(keys::itemsAtOnce, QString::number(items));
        const QString url = nginx.url(QStringLiteral("/k.zip?%1").arg(items));
        test::keepFile(save, QStringLiteral("Down_000000_%1.dat").arg(items), url, save + QStringLiteral("k.zip"),
                       test::patternBytes(2000), {"\"changed\"", {}, 10000, {{0, 2000}}});
        test::insertLinks(store::tables::transition, {{QStringLiteral("k"), url, QStringLiteral("zip")}});
        desktop::WindowRequest request;
        request.takeHandover = true;
        window->desktop().takeRequest(request);
        const int i = list.indexOf(url + QStringLiteral("k"));
        ASSERT_GT(i, 0) << items;
        EXPECT_EQ(list.item(i).size(), QStringLiteral("已下载 20%")) << items;

        paintKeptShares(list, resume::keptShares(save));  // as the start-up shows it
        pressStart();
        EXPECT_EQ(list.item(i).state(), itemtexts::stateDownloaded) << items;
        EXPECT_EQ(list.item(i).size(), QStringLiteral(" ")) << items;
        EXPECT_EQ(window->controls().Label23->text(), QStringLiteral("0")) << items << ": the counters at the end";
    }
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}

// Links the browser hands over while a run goes on join it, checked, and reach a server that wants
// the page's cookie and referrer with them.
TEST_F(WindowRunTest, LinksFromTheBrowserJoinARunningRunWithTheirCookieAndReferrer)
{
    settings::write(keys::itemsAtOnce, QStringLiteral("2"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("long.bin"), test::patternBytes(24 * 1024)));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), "a"));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("b.zip"), "b"));
    add(QStringLiteral("long"), QStringLiteral("/slow/long.bin"), QStringLiteral("bin"));
    command1()->click();
    ASSERT_TRUE(window->run().status().active);

    desktop::WindowRequest request;
    request.links = {{nginx.url(QStringLiteral("/needs-cookie/a.zip")),
                      QStringLiteral("甲"),
                      QStringLiteral("http://pages.example/list.htm"),
                      {{QStringLiteral("Cookie"), QStringLiteral("login=yes")},
                       {QStringLiteral("User-Agent"), QStringLiteral("QuorvexTest/1.0")}}},
                     {nginx.url(QStringLiteral("/needs-referrer/b.zip")),
                      QStringLiteral("乙"),
                      QStringLiteral("http://pages.example/list.htm"),
                      {}}};
    window->desktop().takeRequest(request);
    test::waitForTheRun(*window);

    DownloadList& list = window->state().list;
    ASSERT_EQ(list.count(), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(list.item(i).state(), itemtexts::stateDownloaded) << i;
    EXPECT_TRUE(QFile::exists(save + QStringLiteral("甲.zip")));
    EXPECT_TRUE(QFile::exists(save + QStringLiteral("乙.zip")));
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}
