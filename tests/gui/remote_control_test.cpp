#include "Control.h"
#include "DialogWatcher.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "gui/app/OptionForm.h"
#include "gui/remote/RemoteWiring.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::test;

namespace {
// Opens the download settings from the window's menu and works in them while they are modal.
void withOptions(DownLoadWebFiles& window, const std::function<void(OptionForm*)>& work)
{
    DialogWatcher watcher;
    watcher.answer(QMessageBox::Yes);  // a question asked meanwhile
    watcher.onDialog = [&](QDialog* dialog) {
        auto* form = qobject_cast<OptionForm*>(dialog);
        ASSERT_NE(form, nullptr);
        work(form);
        form->accept();
    };
    window.findChild<QAction*>(QStringLiteral("menuDownloadSettings"))->trigger();
}

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}
}  // namespace

// "远程控制" is off at first; on, it shows the secret masked, copies it, makes a new one when asked,
// and the window listens on the port chosen once the dialog closes, on this host only by default.
TEST(RemoteControlTest, TheGroupTurnsTheWindowsRemoteControlOnAndOff)
{
    TestWindow window;
    EXPECT_FALSE(window.remote().listening());
    const quint16 port = freePort();
    QString first;
    withOptions(window, [&](OptionForm* form) {
        auto* enabled = control<QCheckBox>(form, "Check6");
        auto* secret = control<QLineEdit>(form, "Text7");
        EXPECT_FALSE(enabled->isChecked());
        EXPECT_FALSE(control<QCheckBox>(form, "Check7")->isChecked()) << "every address only when asked for";
        EXPECT_EQ(control<QSpinBox>(form, "Spin7")->value(), 6800);
        EXPECT_TRUE(secret->text().isEmpty()) << "no secret is made before the remote control is on";
        enabled->click();
        control<QSpinBox>(form, "Spin7")->setValue(port);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(secret->isReadOnly());
        first = secret->text();
        EXPECT_EQ(first.size(), 32) << first.toStdString();
        control<QPushButton>(form, "Command3")->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), first);
        control<QPushButton>(form, "Command4")->click();
        EXPECT_NE(secret->text(), first) << "a new one";
        EXPECT_EQ(secret->text().size(), 32);
    });
    EXPECT_TRUE(settings::flag(keys::remoteControl));
    ASSERT_TRUE(window.remote().listening());
    EXPECT_EQ(window.remote().port(), port);

    withOptions(window, [](OptionForm* form) {
        EXPECT_TRUE(control<QCheckBox>(form, "Check6")->isChecked());
        EXPECT_EQ(control<QLineEdit>(form, "Text7")->text().size(), 32) << "shown again";
        control<QCheckBox>(form, "Check6")->click();
    });
    EXPECT_FALSE(window.remote().listening());
}

// The pop-up's "暂停" stops the selected item on its way, keeping its bytes, as "已暂停"; "继续" takes
// it back into the run, which asks for the rest only.
TEST(RemoteControlTest, ThePopUpPausesAndContinuesTheSelectedItem)
{
    NginxServer nginx;
    ASSERT_TRUE(nginx.isRunning());
    const QByteArray body = patternBytes(48000);  // three seconds at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), body));
    TestWindow window;
    DownloadList& list = window.state().list;
    const QString url = nginx.url(QStringLiteral("/slow/slow.bin"));
    list.setChecked(list.add(url + QStringLiteral("slow"), QStringLiteral("slow"), url, QStringLiteral("bin")), true);
    list.setSelected(1, true);
    QAction* pause = window.findChild<QAction*>(QStringLiteral("menuPause"));
    QAction* resume = window.findChild<QAction*>(QStringLiteral("menuResume"));
    QMenu* menu = window.controls().popupMenu;
    emit menu->aboutToShow();
    EXPECT_TRUE(pause->isEnabled()) << "a checked item can be paused before it starts";
    EXPECT_FALSE(resume->isEnabled());

    window.startPress().press();
    Wait(nullptr).stopWhen([&] {
        const auto status = window.run().itemStatus(list.item(1).key);
        return status && status->bytes > 0;
    }).exec();
    pause->trigger();
    Wait(nullptr).stopWhen([&] { return list.item(1).state() == itemtexts::statePaused; }).exec();
    EXPECT_EQ(list.item(1).state(), itemtexts::statePaused);
    EXPECT_FALSE(list.item(1).checked);
    waitForTheRun(window);
    emit menu->aboutToShow();
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_TRUE(resume->isEnabled());

    resume->trigger();
    Wait(nullptr).stopWhen([&] { return list.item(1).state() == itemtexts::stateDownloaded; }).exec();
    waitForTheRun(window);
    EXPECT_EQ(list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(readFile(window.state().saveFolder + QStringLiteral("slow.bin")), body);
    // nginx writes a request's line once its answer is out: the client may have it first.
    const QStringList asked = nginx.awaitLines(NginxServer::Log::Access, QStringLiteral("slow.bin"), 2);
    ASSERT_EQ(asked.size(), 2) << nginx.accessLog().toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("206 "))) << "the rest only: " << asked[1].toStdString();
}
