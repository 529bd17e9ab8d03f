#include "DesktopBus.h"
#include "DialogWatcher.h"
#include "EventLoop.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "RunEvents.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "Within.h"
#include "core/base/Wait.h"
#include "core/desktop/AfterRun.h"
#include "core/desktop/HandedLinks.h"
#include "core/desktop/InstanceChannel.h"
#include "core/download/DownloadRun.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "core/store/ItemHeaders.h"
#include "gui/app/DesktopWiring.h"
#include "gui/app/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvex;
using namespace std::chrono_literals;
using test::DialogWatcher;
using test::FakeLogind;
using test::NotificationService;
using test::roundTrip;
using test::SessionBus;
using test::within;

namespace {
// Adds one item and sets its check mark, so that each test decides itself what a run will pick up.
// The assertion returns from this helper only; the calling test goes on after a failed add.
void addItem(DownLoadWebFiles& w, const QString& name, const QString& url, bool checked)
{
    // Indexes count from 1, so anything not above 0 means that the item did not get into the list.
    const int i = w.state().list.add(url + name, name, url);
    ASSERT_GT(i, 0);
    w.state().list.setChecked(i, checked);
}

// Gives the addresses in list order, so that one comparison covers which items are there, how many
// there are and in what order.
QStringList urls(const DownloadList& list)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i)
        out << list.item(i).url();
    return out;
}

// A run that ends at once: links that are not HTTP or FTP cannot be downloaded.
void runFailingItems(DownLoadWebFiles& w, int n)
{
    // The count is taken before the loop, because it grows with each add. Names and addresses go
    // on from it: after three items, a further call with n = 1 adds m3 with mailto:a3@h.
    const int first = w.state().list.count();
    for (int i = first; i < first + n; ++i)
        addItem(w, QStringLiteral("m%1").arg(i), QStringLiteral("mailto:a%1@h").arg(i), true);
    // The click starts the run; states, labels and notifications may be checked only after the
    // wait below.
    w.controls().Command1->click();
    test::waitForTheRun(w);
}

// The desktop of a night's run: notifications and logind on the test's own bus, which stands in
// for the system bus too.
struct NightDesktop {
    SessionBus session;
    NotificationService notifications{session.address};
    FakeLogind logind{session.address};
    NightDesktop() { qputenv("DBUS_SYSTEM_BUS_ADDRESS", session.address.toUtf8()); }
};

// Finds the countdown box by its object name among the window's children. Null means that no such
// box exists, which is what the test of a stopped run expects.
QMessageBox* afterRunNotice(DownLoadWebFiles& w)
{
    return w.findChild<QMessageBox*>(QStringLiteral("afterRunNotice"));
}

// Makes the window the active one, the state in which the end of a run is not notified. Activation
// is only a request to the window system, so it is waited for, and the assertion reports when it
// was not granted.
void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    within(2s, [window] { return window->isActiveWindow(); });
    ASSERT_TRUE(window->isActiveWindow());
}
}  // namespace

// Of the three addresses one is new, one is no address and one is in the list already, so the list
// grows from 1 to 2. The hidden window becomes visible because the request asks for raise.
TEST(DesktopTest, RequestOfASecondStartAddsItsAddressesAndRaisesTheWindow)
{
    test::TestWindow w;
    addItem(w, QStringLiteral("粘贴网址"), QStringLiteral("http://h/old.zip"), false);
    ASSERT_FALSE(w.isVisible());
    desktop::WindowRequest request;
    request.addresses = {QStringLiteral("http://h/a.zip"), QStringLiteral("no address"),
                         QStringLiteral("http://h/old.zip")};
    request.raise = true;
    w.desktop().takeRequest(request);
    EXPECT_EQ(urls(w.state().list), (QStringList{"http://h/old.zip", "http://h/a.zip"}))
        << "as the command line adds them: pasted, each once";
    EXPECT_EQ(w.state().list.item(2).linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(w.controls().Label1->text(), QStringLiteral("2"));
    EXPECT_TRUE(w.isVisible());
}

// Browser links differ from pasted ones: they arrive checked and bring their own names, and a
// referrer and headers go to the database beside the list. With the unchecked item already there,
// the labels read 3 items and 2 checked.
TEST(DesktopTest, LinksFromTheBrowserJoinTheListCheckedWithTheirNames)
{
    test::TestWindow w;
    addItem(w, QStringLiteral("粘贴网址"), QStringLiteral("http://h/old.zip"), false);
    desktop::WindowRequest request;
    request.links = {{QStringLiteral("http://h/a.zip"),
                      QStringLiteral("第一册"),
                      QStringLiteral("http://h/page"),
                      {{QStringLiteral("Cookie"), QStringLiteral("s=1")}}},
                     {QStringLiteral("http://h/b.iso"), {}, {}, {}}};
    w.desktop().takeRequest(request);
    EXPECT_EQ(urls(w.state().list), (QStringList{"http://h/old.zip", "http://h/a.zip", "http://h/b.iso"}));
    EXPECT_EQ(w.state().list.item(2).linkName, QStringLiteral("第一册"));
    // This link came without a name, so it takes one from its address: b.iso without the extension
    // gives "b".
    EXPECT_EQ(w.state().list.item(3).linkName, QStringLiteral("b"));
    EXPECT_TRUE(w.state().list.item(2).checked && w.state().list.item(3).checked);
    EXPECT_FALSE(w.state().list.item(1).checked) << "the user's own marks stay";
    EXPECT_EQ(w.controls().Label1->text(), QStringLiteral("3"));
    EXPECT_EQ(w.controls().Label23->text(), QStringLiteral("2"));
    // The extras are read back from the database, not from the list, and are tied to their item by
    // its key rather than by its row.
    const auto rows = store::readItemExtras(w.state().db);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u) << "the link with a referrer and headers keeps them for its item";
    EXPECT_EQ((*rows)[0].key, w.state().list.item(2).key);
    EXPECT_EQ((*rows)[0].referrer, QStringLiteral("http://h/page"));
    // A header comes in as a name and a value and is kept as one line, the two joined by a colon
    // and a space.
    EXPECT_EQ((*rows)[0].headers, QStringList{QStringLiteral("Cookie: s=1")});
}

// Without the database the links still join the list, and the user is told that their cookies and
// referrer are not with them.
TEST(DesktopTest, LinksFromTheBrowserJoinTheListWhenTheirHeadersCannotBeKeptAndTheUserIsTold)
{
    test::TestWindow w;
    // Closed before the request, so the referrer of the first link has nowhere to go while the
    // list can still take both links.
    w.state().db.close();
    DialogWatcher watcher;
    desktop::WindowRequest request;
    request.links = {{QStringLiteral("http://h/a.zip"), QStringLiteral("甲"), QStringLiteral("http://h/page"), {}},
                     {QStringLiteral("http://h/b.zip"), QStringLiteral("乙"), {}, {}}};
    w.desktop().takeRequest(request);
    EXPECT_EQ(urls(w.state().list), (QStringList{"http://h/a.zip", "http://h/b.zip"}));
    // One message covers the whole request, though two links came with it and only one of them had
    // something to lose.
    EXPECT_EQ(watcher.texts(),
              QStringList{QStringLiteral(
                  "浏览器送来的链接已加入列表，但它们的来源页、浏览器标识和 Cookie 未能保存：数据库没有打开。")});

    // The database is still closed, but this link has neither referrer nor headers. The list grows
    // to 3 and the number of messages stays at 1.
    request.links = {{QStringLiteral("http://h/c.zip"), QStringLiteral("丙"), {}, {}}};
    w.desktop().takeRequest(request);
    EXPECT_EQ(w.state().list.count(), 3);
    EXPECT_EQ(watcher.messages.size(), 1u) << "links without headers of their own lose nothing";
}

// The waiting table holds one new address and one that is listed already as downloaded. Only the
// new one may join, and the finished item has to keep its state and its missing check mark.
TEST(DesktopTest, HandoverIsTakenAtOnceAndLeavesTheUsersMarks)
{
    test::TestWindow w;
    addItem(w, QStringLiteral("done"), QStringLiteral("http://h/done.zip"), false);
    // A state set by hand, so that an item replaced or reset by the hand-over would show up in the
    // check further down.
    w.state().list.setSubItem(1, StateColumn, itemtexts::stateDownloaded);
    test::insertLinks(store::tables::transition,
                      {{QStringLiteral("新"), QStringLiteral("http://h/new.zip"), QStringLiteral("zip")},
                       {QStringLiteral("done"), QStringLiteral("http://h/done.zip"), QStringLiteral("zip")}});
    desktop::WindowRequest request;
    // Only takeHandover is set and raise is left alone, which is why the window is expected to
    // stay hidden at the end.
    request.takeHandover = true;
    w.desktop().takeRequest(request);
    EXPECT_EQ(urls(w.state().list), (QStringList{"http://h/done.zip", "http://h/new.zip"}));
    EXPECT_TRUE(w.state().list.item(2).checked) << "a new link is checked, as at start-up";
    EXPECT_FALSE(w.state().list.item(1).checked) << "the user's own marks stay";
    EXPECT_EQ(w.state().list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(w.controls().Label23->text(), QStringLiteral("1"));
    EXPECT_TRUE(test::fieldValues(store::tables::transition, 1).isEmpty()) << "taken once, never again";
    EXPECT_FALSE(w.isVisible()) << "a hand-over alone does not pull the window in front";
}

// A refused row does not hold back the others: the http row joins the list, and one message names
// the refused row with its name, its address and the reason.
TEST(DesktopTest, AHandoverSaysWhichRowsWereRefused)
{
    DialogWatcher watcher;
    test::TestWindow w;
    test::insertLinks(store::tables::transition,
                      {{QStringLiteral("新"), QStringLiteral("http://h/new.zip"), QStringLiteral("zip")},
                       {QStringLiteral("驴"), QStringLiteral("ed2k://|file|a.iso|1|ABC|/"), QStringLiteral("iso")}});
    desktop::WindowRequest request;
    request.takeHandover = true;
    w.desktop().takeRequest(request);
    EXPECT_EQ(urls(w.state().list), QStringList{"http://h/new.zip"});
    EXPECT_EQ(watcher.texts(), QStringList{"以下链接没有加入列表：\n驴  ed2k://|file|a.iso|1|ABC|/：不支持的链接类型"});
}

// The tray entries act through the window, so their texts and refusals have to be those of the
// window's own buttons.
TEST(DesktopTest, TrayMenuPressesTheWindowsButtons)
{
    test::TestWindow w;
    TrayIcon& tray = w.desktop().trayIcon();
    // Equal cache keys mean that both icons share the same image data, not merely that they look
    // alike.
    EXPECT_EQ(tray.icon()->icon().cacheKey(), w.windowIcon().cacheKey());
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Quorvex－Vantro外部下载"));
    auto* start = tray.menu()->findChild<QAction*>(QStringLiteral("trayStart"));
    auto* exit = tray.menu()->findChild<QAction*>(QStringLiteral("trayExit"));
    ASSERT_TRUE(start && exit);
    EXPECT_EQ(start->text(), QStringLiteral("开始下载"));
    EXPECT_EQ(exit->text(), QStringLiteral("退出"));
    // The button's text is changed by hand, which gives the look of a run without starting one.
    w.controls().Command1->setText(QStringLiteral("停止下载"));
    // The signal is sent without opening the menu; the entry takes over the button's text at this
    // moment.
    emit tray.menu()->aboutToShow();
    EXPECT_EQ(start->text(), QStringLiteral("停止下载")) << "the entry reads as the start button does";
    w.controls().Command1->setText(QStringLiteral("开始下载"));

    // A click shows the hidden window and hides the shown one.
    emit tray.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w.isVisible());
    emit tray.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w.isVisible());

    {
        DialogWatcher watcher;
        // The flag alone makes the window believe in a run. It is cleared again at the end of the
        // block, otherwise the exit below would be refused too.
        w.state().activity.isDownloading = true;
        exit->trigger();
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("请先停止下载方可退出！")});
        EXPECT_FALSE(w.state().exitRequested) << "refused during a run";
        w.state().activity.isDownloading = false;
    }
    // Shown first, so that the last check can tell that the exit hid the window.
    w.show();
    EXPECT_TRUE(test::endsProgram([&] { exit->trigger(); })) << "the exit button's clean-up and end";
    EXPECT_TRUE(w.state().exitRequested);
    EXPECT_FALSE(w.isVisible());
}

// Two items that fail at once give one state between them and one at the end, so the tooltip can
// be read both during the run and after it.
TEST(DesktopTest, TrayStartsARunAndItsTooltipTellsTheOutcome)
{
    test::TestWindow w;
    for (int i = 0; i < 2; ++i)
        addItem(w, QStringLiteral("m%1").arg(i), QStringLiteral("mailto:a%1@h").arg(i), true);
    QStringList tips;  // once the window has heard of each item's end
    test::RunEvents events(w.run());
    // The tooltip has to be noted inside the event: once the run is over it tells the outcome, and
    // the progress text is gone.
    events.onEnd = [&](const ItemStatus&) { tips << w.desktop().trayIcon().icon()->toolTip(); };
    w.desktop().trayIcon().menu()->findChild<QAction*>(QStringLiteral("trayStart"))->trigger();
    test::waitForTheRun(w);
    EXPECT_EQ(w.state().list.item(2).state(), itemtexts::stateFailed);
    // An assertion rather than an expectation, because tips[0] is read next and must exist.
    ASSERT_EQ(tips.size(), 2);
    EXPECT_EQ(tips[0], QStringLiteral("Quorvex－Vantro外部下载\n下载中：已完成 1/2，已经下载 0，无法下载 1"))
        << "the whole run's progress";
    EXPECT_EQ(w.desktop().trayIcon().icon()->toolTip(),
              QStringLiteral("Quorvex－Vantro外部下载\n下载结束：已经下载 0，无法下载 2"));
}

// The window is never shown before the first run, so it is not active and the end has to be
// notified. In the second run it is active, and no further notification may come.
TEST(DesktopTest, RunEndIsNotifiedWhenTheWindowIsNotActiveAndItsActionRaisesIt)
{
    SessionBus session;
    NotificationService service(session.address);
    test::TestWindow w;
    runFailingItems(w, 3);
    // The notification crosses the bus, so it is waited for first; the exact count is checked
    // after that.
    ASSERT_TRUE(within(10s, [&] { return !service.shown.empty(); }));
    ASSERT_EQ(service.shown.size(), 1u);
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("Quorvex－Vantro外部下载"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("下载结束：已经下载 0，无法下载 3"));
    // In the desktop notification protocol actions come in pairs, a key and then its label. The
    // key "default" stands for a click on the notification itself.
    EXPECT_EQ(service.shown[0].actions, (QStringList{"default", "显示窗口"}));

    service.invokeDefault(40);  // someone else's notification
    service.invokeDefault(41);
    EXPECT_TRUE(within(10s, [&] { return w.isVisible(); })) << "the default action brings the window up";

    activate(&w);
    runFailingItems(w, 1);
    // That something does not come cannot be waited for. The round trip lets what was sent before
    // it pass over the bus, and then the count has to be still 1.
    roundTrip();
    EXPECT_EQ(service.shown.size(), 1u) << "the user is looking at the window already";
}

// A failure to show the notification must not hold up the end of the run: the start button gets
// its first text back and the item is marked as failed.
TEST(DesktopTest, WithoutANotificationServiceOrABusTheRunEndsAsUsual)
{
    {
        SessionBus session;  // a bus, but nobody to show notifications
        // Made after the session and therefore destroyed before it, so the window never outlives
        // its bus.
        test::TestWindow w;
        runFailingItems(w, 1);
        EXPECT_EQ(w.controls().Command1->text(), QStringLiteral("开始下载"));
        EXPECT_EQ(w.state().list.item(1).state(), itemtexts::stateFailed);
    }
}

TEST(DesktopTest, WithoutASessionBusNothingFails)
{
    // Qt connects to the session bus when it is first asked for it, so the address has to be gone
    // before the window is made.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TestWindow w;
    runFailingItems(w, 1);
    EXPECT_EQ(w.state().list.item(1).state(), itemtexts::stateFailed);
    // Confirms the premise of the test: the run really ended without a bus, not with one found in
    // another way.
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}

// The same text is copied twice, first with the watch off and then with it on, so the setting
// alone makes the difference. It takes effect in a window that is already open.
TEST(DesktopTest, ClipboardWatchAddsCopiedAddressesWhenOn)
{
    test::TestWindow w;
    addItem(w, QStringLiteral("首页"), QStringLiteral("http://h/held.zip"), false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Full-width punctuation follows two of the addresses directly and must not become part of
    // them. The third address is in the list already, so 1 item and 2 new ones make 3.
    const QString copied = QStringLiteral("下载 http://h/a.zip，还有 ftp://h/b.pdf 和 http://h/held.zip。");

    clipboard->setText(copied);
    // Changes of the clipboard may be told through the event loop, so pending events run before
    // the check that nothing was added.
    letPendingEventsRun();
    EXPECT_EQ(w.state().list.count(), 1) << "the watch is off by default";

    settings::writeFlag(keys::watchClipboard, true);
    clipboard->setText(copied);
    EXPECT_TRUE(within(5s, [&] { return w.state().list.count() == 3; }));
    EXPECT_EQ(urls(w.state().list), (QStringList{"http://h/held.zip", "http://h/a.zip", "ftp://h/b.pdf"}));
    EXPECT_EQ(w.state().list.item(3).linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(w.state().list.item(3).fileType(), QStringLiteral("pdf"));
    EXPECT_FALSE(w.state().list.item(3).checked) << "by the paste rule";
    EXPECT_EQ(w.controls().Label1->text(), QStringLiteral("3"));

    // The 15 characters up to the space and 65536 of filling make 65551, just over the limit. The
    // address stands at the very start, so reading only the beginning of the text would still find
    // it.
    clipboard->setText(QStringLiteral("http://h/c.zip ") + QString(64 * 1024, u'x'));
    letPendingEventsRun();
    EXPECT_EQ(w.state().list.count(), 3) << "a text over 64 KiB is not looked into";
}

// "下载完成后": a run that ends by itself suspends or powers off through logind once its notice is
// through, and the notice's cancel, in the window or on the notification, stops it.
TEST(DesktopTest, SuspendOrPowerOffFollowsARunAfterItsNoticeUnlessCancelled)
{
    // Each row holds the value stored in the settings, the logind method that has to be called for
    // it, and the word used in the notice.
    const struct {
        const char* code;
        const char* method;
        const char* what;
    } actions[] = {{"poweroff", "PowerOff", "关机"}, {"suspend", "Suspend", "睡眠"}};
    // The ways in which the countdown can end. With two actions this makes six rounds.
    enum class End { Due, CancelInWindow, CancelOnNotification };
    NightDesktop desktop;
    for (const auto& a : actions) {
        for (End end : {End::Due, End::CancelInWindow, End::CancelOnNotification}) {
            SCOPED_TRACE(std::string(a.code) + " " + std::to_string(int(end)));
            // All rounds share one desktop, so its records are emptied first; what an earlier
            // round left would otherwise satisfy or spoil the counts below.
            desktop.notifications.shown.clear();
            desktop.notifications.closed.clear();
            desktop.logind.calls.clear();
            settings::write(keys::afterRun, QString::fromUtf8(a.code));
            test::TestWindow w;
            runFailingItems(w, 2);
            // From here on this name hides the table of actions; the current row is still reached
            // through a.
            desktop::AfterRunActions* actions = w.desktop().afterRun();
            ASSERT_NE(actions, nullptr);
            EXPECT_TRUE(actions->notice().isActive());
            // The full count is expected because the check follows directly on the end of the run.
            EXPECT_EQ(actions->notice().secondsLeft(), 60);
            QMessageBox* box = afterRunNotice(w);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->text(), QStringLiteral("下载已结束，60 秒后%1。").arg(QString::fromUtf8(a.what)));
            // The window is not shown, so the end of the run is notified too. That makes two
            // notifications, with the notice at index 1.
            ASSERT_TRUE(within(10s, [&] { return desktop.notifications.shown.size() == 2; }))
                << "the run's end, then the notice";
            EXPECT_EQ(desktop.notifications.shown[1].body,
                      QStringLiteral("下载已结束，60 秒后%1。点击此通知取消。").arg(QString::fromUtf8(a.what)));
            switch (end) {
            case End::Due:
                // The count's own length is the core's to keep; here the window hears it end.
                Q_EMIT actions->notice().due();
                ASSERT_TRUE(within(10s, [&] { return !desktop.logind.calls.empty(); }));
                EXPECT_EQ(desktop.logind.calls, (std::vector<FakeLogind::Call>{{a.method, false}}));
                break;
            case End::CancelInWindow:
                // The button works within the program, so the count has stopped by the time click
                // returns. A cancel on the notification comes over the bus and has to be waited
                // for.
                box->findChild<QPushButton*>(QStringLiteral("afterRunCancel"))->click();
                EXPECT_FALSE(actions->notice().isActive());
                break;
            case End::CancelOnNotification:
                desktop.notifications.invokeDefault(42);
                ASSERT_TRUE(within(10s, [&] { return !actions->notice().isActive(); }));
                break;
            }
            // Either way of cancelling has to take away both signs of the countdown, the box in
            // the window and the notification, and logind must not have been called.
            if (end != End::Due) {
                EXPECT_TRUE(within(10s, [&] { return !box->isVisible(); }));
                ASSERT_TRUE(within(10s, [&] { return !desktop.notifications.closed.empty(); }))
                    << "the notification goes with the count";
                EXPECT_TRUE(desktop.logind.calls.empty());
            }
        }
    }
}

// A run the user stopped is followed by nothing, whatever was chosen.
TEST(DesktopTest, NothingFollowsARunTheUserStopped)
{
    // Both a power-off and a command are tried, since each leaves its own trace: a call to logind,
    // or the marker file.
    NightDesktop desktop;
    test::NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    // 4 << 20 is 4194304 bytes. The transfer must still be going when the button is pressed again,
    // so it cannot be an item that fails at once.
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), QByteArray(4 << 20, 'x')));
    // The command would create this file, so its absence at the end shows that the command did not
    // run.
    const QString marker = test::homeDir() + QStringLiteral("/ran");
    const struct {
        const char* code;
        QString command;
    } choices[] = {{"poweroff", {}}, {"command", QStringLiteral("touch ") + marker}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.code);
        settings::write(keys::afterRun, QString::fromUtf8(c.code));
        settings::write(keys::afterRunCommand, c.command);
        test::TestWindow w;
        addItem(w, QStringLiteral("big.bin"), nginx.url(QStringLiteral("/slow/")), true);
        DialogWatcher watcher;
        // The answer is set before the presses, because the second one brings up the question.
        watcher.answer(QMessageBox::Yes);
        w.controls().Command1->click();
        ASSERT_TRUE(w.run().status().active);
        w.controls().Command1->click();  // "数据传输中. 你要取消数据传输吗?"
        test::waitForTheRun(w);
        EXPECT_EQ(watcher.messages.size(), 1u);
        // The window has decided by the time the press is through.
        EXPECT_TRUE(w.desktop().afterRun() == nullptr || !w.desktop().afterRun()->notice().isActive());
        EXPECT_EQ(afterRunNotice(w), nullptr);
    }
    roundTrip();
    EXPECT_TRUE(desktop.logind.calls.empty());
    EXPECT_FALSE(QFile::exists(marker));
}

// "运行命令": the command gets the run's counts and its report once the report is written.
TEST(DesktopTest, TheCommandAfterARunIsToldItsCountsAndReport)
{
    NightDesktop desktop;
    // The path fills all three %1 places in the command, since arg replaces each occurrence of the
    // marker. The %s of printf are no markers for it and stay.
    const QString told = test::homeDir() + QStringLiteral("/told.txt");
    settings::write(keys::afterRun, QStringLiteral("command"));
    // Written aside and moved: the test sees the file whole.
    settings::write(keys::afterRunCommand,
                    QStringLiteral("sh -c 'printf \"%s %s %s\" \"$QUORVEX_TOTAL\" \"$QUORVEX_FAILED\" "
                                   "\"$(head -c 1 \"$QUORVEX_REPORT\")\" > %1.part && mv %1.part %1'")
                        .arg(told));
    test::TestWindow w;
    runFailingItems(w, 3);
    // Only the final name is waited for, not the .part file, which may exist while it is still
    // being written.
    ASSERT_TRUE(within(10s, [&] { return QFile::exists(told); }));
    QFile f(told);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "3 3 {") << "the counts, and the report as a JSON file";
}

// "退出程序": the window closes at once, as its exit button closes it.
TEST(DesktopTest, QuitFollowsARunThatEndedByItself)
{
    settings::write(keys::afterRun, QStringLiteral("quit"));
    test::TestWindow w;
    // Added by hand instead of through runFailingItems, whose wait for the run would come after
    // the program's end.
    addItem(w, QStringLiteral("m"), QStringLiteral("mailto:a@h"), true);
    w.show();
    // The click is made inside endsProgram, because the run it starts leads to the end of the
    // program without a further press.
    EXPECT_TRUE(test::endsProgram([&] { w.controls().Command1->click(); }));
    EXPECT_TRUE(w.state().exitRequested);
    EXPECT_FALSE(w.isVisible());
}
