/*
 * Drives the options dialog through its own widgets and checks what it shows, what it stores and
 * what the window takes over from it. Most tests go through withOptions(), which triggers the
 * window's menu action, hands the open form to a callback and returns the message boxes that came
 * up; the callback has to close the form itself. Results are read back from the settings, from the
 * window's runtime state and label, or from the options of the next run. Persistence is checked by
 * opening the dialog again or building a second TestWindow, so a value has to survive both storing
 * and loading.
 */
#include "Control.h"
#include "DialogWatcher.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "core/store/Secrets.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/OptionForm.h"
#include "gui/app/WindowRunHost.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvex;
using test::control;
using test::DialogWatcher;

namespace {
// Focus moves only inside the active window: waits until the window system has activated it.
void activate(QWidget* window)
{
    // Ends its own event loop when the watched window receives WindowActivate. The filter returns
    // false so that the event still reaches the window, which needs it to update its own state.
    struct ActivationWatch : QObject {
        QEventLoop loop;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::WindowActivate)
                loop.quit();
            return false;
        }
    } watch;
    // The filter goes in before the activation is requested, so no activation event can slip past
    // between the two calls.
    window->installEventFilter(&watch);
    window->activateWindow();
    // Bounds the wait to two seconds where the window system never activates the window. The loop
    // is the timer's context object: once this function returns and destroys it, a timer still
    // pending is dropped and its lambda never touches the dead local.
    QTimer::singleShot(2000, &watch.loop, [&] { watch.loop.exit(1); });
    // A window that is already active may send no further event, and a quit() issued before exec()
    // has no effect. Entering the loop then would just sit out the two seconds.
    if (!window->isActiveWindow())
        watch.loop.exec();
    window->removeEventFilter(&watch);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(window->isActiveWindow());
}

// Opens the options dialog from the window's menu and lets the test work in it while it is modal;
// the message boxes it showed.
std::vector<DialogWatcher::Message> withOptions(DownLoadWebFiles& window, const std::function<void(OptionForm*)>& work)
{
    DialogWatcher watcher;
    bool shown = false;
    // The callback runs while the dialog is open. A failed ASSERT leaves only this lambda, with
    // shown still false, so the check after trigger() fails as well.
    watcher.onDialog = [&](QDialog* dialog) {
        auto* form = qobject_cast<OptionForm*>(dialog);
        ASSERT_NE(form, nullptr);
        shown = true;
        work(form);
    };
    // The menu action opens the dialog modally, so trigger() comes back after the form has been
    // closed. That is why each work callback ends with accept(), reject() or a click on Command1,
    // and why references captured from the test stay valid throughout.
    window.findChild<QAction*>(QStringLiteral("menuDownloadSettings"))->trigger();
    EXPECT_TRUE(shown);
    return watcher.messages;
}
}  // namespace

TEST(OptionFormTest, ShowsTheCurrentSettings)
{
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("设置"));
        EXPECT_TRUE(form->isModal());
        EXPECT_EQ(control<QRadioButton>(form, "Option1")->text(), QStringLiteral("下载法(速度快！)"));
        EXPECT_EQ(control<QRadioButton>(form, "Option2")->text(), QStringLiteral("网页法(速度慢，适合特殊要求的场合)"));
        EXPECT_EQ(control<QCheckBox>(form, "Check1")->text(), QStringLiteral("下载的网页文件中有图片显示"));
        EXPECT_EQ(control<QCheckBox>(form, "Check2")->text(), QStringLiteral("全部下载结束，关闭窗口(不保存列表)"));
        EXPECT_EQ(control<QCheckBox>(form, "Check3")->text(), QStringLiteral("重复下载2次“无法下载”项"));
        EXPECT_EQ(control<QPushButton>(form, "Command1")->text(), QStringLiteral("关闭"));
        QStringList labels;
        for (QLabel* l : form->findChildren<QLabel*>())
            labels << l->text();
        // The whole list is compared, order and the label with empty text included, so adding,
        // removing or moving a label in the form changes the result.
        EXPECT_EQ(labels, (QStringList{"下载方式：", "网址和文件大小分析超时：", "秒", "命令：", "同时下载数：",
                                       "每个网站最多连接数：", "每个文件分段数：", "失败重试次数：",
                                       "未完成文件保留天数：", "限速：", "至", "地址：", "端口：", "用户名：", "密码：",
                                       "证书文件：", "", "端口：", "密钥："}));

        EXPECT_TRUE(control<QRadioButton>(form, "Option1")->isChecked());
        EXPECT_FALSE(control<QRadioButton>(form, "Option2")->isChecked());
        EXPECT_EQ(control<QLineEdit>(form, "Text1")->text(), QStringLiteral("50"));
        EXPECT_TRUE(control<QCheckBox>(form, "Check1")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(form, "Check2")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(form, "Check3")->isChecked());
        EXPECT_EQ(control<QGroupBox>(form, "Frame1")->title(), QStringLiteral("桌面"));
        EXPECT_EQ(control<QCheckBox>(form, "Check4")->text(), QStringLiteral("监视剪贴板"));
        EXPECT_FALSE(control<QCheckBox>(form, "Check4")->isChecked()) << "off by default";
        control<QPushButton>(form, "Command1")->click();
    });
    EXPECT_EQ(window.controls().Label15->text(), QStringLiteral("下载法"));
}

// The first setting is read while the dialog is still open, and the dialog is then rejected:
// reject() must not roll the choice back. The second opening has to load the "1" again before the
// click turns it into "0".
TEST(OptionFormTest, ClipboardWatchIsKeptAtOnce)
{
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        control<QCheckBox>(form, "Check4")->click();
        EXPECT_EQ(settings::read(keys::watchClipboard), QStringLiteral("1"));
        form->reject();
    });
    withOptions(window, [](OptionForm* form) {
        EXPECT_TRUE(control<QCheckBox>(form, "Check4")->isChecked());
        control<QCheckBox>(form, "Check4")->click();
        form->accept();
    });
    EXPECT_EQ(settings::read(keys::watchClipboard), QStringLiteral("0"));
}

// Two moments are kept apart here: the runtime flags change with the click, while Label15 in the
// main window changes once the dialog has closed. The second opening closes with reject() to show
// that this path updates the label too.
TEST(OptionFormTest, WebpageMethodShowsOnClose)
{
    test::TestWindow window;
    withOptions(window, [&](OptionForm* form) {
        control<QRadioButton>(form, "Option2")->click();
        EXPECT_FALSE(window.state().runtime.useDownloadMethod);
        EXPECT_EQ(window.controls().Label15->text(), QStringLiteral("下载法"))
            << "the label follows when the dialog closes";
        control<QCheckBox>(form, "Check1")->click();
        EXPECT_FALSE(window.state().runtime.showPagePictures);
        control<QPushButton>(form, "Command1")->click();
    });
    EXPECT_EQ(window.controls().Label15->text(), QStringLiteral("网页法"));

    withOptions(window, [&](OptionForm* form) {
        EXPECT_TRUE(control<QRadioButton>(form, "Option2")->isChecked()) << "the dialog shows the current choice";
        EXPECT_FALSE(control<QCheckBox>(form, "Check1")->isChecked());
        control<QRadioButton>(form, "Option1")->click();
        form->reject();  // closed by Escape or the close box
    });
    EXPECT_TRUE(window.state().runtime.useDownloadMethod);
    EXPECT_EQ(window.controls().Label15->text(), QStringLiteral("下载法"));

    test::TestWindow restarted;
    EXPECT_EQ(restarted.controls().Label15->text(), QStringLiteral("下载法")) << "the method is not kept";
}

TEST(OptionFormTest, TimeoutBoxIsValidatedAsTyped)
{
    RuntimeSettings runtime;
    // The form is built over a bare RuntimeSettings and never shown, which is enough here because
    // the box corrects its text without a window or a modal loop.
    OptionForm form(runtime);
    auto* box = control<QLineEdit>(&form, "Text1");
    // Pairs of typed and resulting text. Empty text, "0", "0.4", letters and a number of fourteen
    // digits all turn into "50", while "1.5", "-3" and " 7" stay exactly as typed, the leading
    // space included. The result is read straight after setText(), so the correction has to happen
    // within that call.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"", "50"},     {"0", "50"},  {"0.4", "50"}, {"abc", "50"},
                 {"1.5", "1.5"}, {"-3", "-3"}, {" 7", " 7"},  {"99999999999999", "50"}};
    for (const auto& c : cases) {
        box->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.typed;
    }

    // Deleting the last digit turns the box into a selected "50": the next key replaces it.
    box->setText(QStringLiteral("7"));
    box->setCursorPosition(1);
    // Backspace removes the 7, the box is empty for a moment and the correction puts in "50".
    // Because that text is selected, insert("3") replaces it and gives "3"; without the selection
    // the digit would be added to the 50.
    box->backspace();
    EXPECT_EQ(box->text(), QStringLiteral("50"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("50"));
    box->insert(QStringLiteral("3"));
    EXPECT_EQ(box->text(), QStringLiteral("3"));
    // The box ends on "3", so storing on each change would leave "3" here instead of "50".
    EXPECT_EQ(settings::read(keys::analysisTimeout), QStringLiteral("50")) << "nothing stored while typing";
}

TEST(OptionFormTest, StoredTimeoutIsValidatedWhenShown)
{
    // Written straight to the settings, past the check that works while typing, and before the
    // form is built, so the form has to correct the value as it loads it.
    settings::write(keys::analysisTimeout, QStringLiteral("0"));
    RuntimeSettings runtime;
    OptionForm form(runtime);
    EXPECT_EQ(control<QLineEdit>(&form, "Text1")->text(), QStringLiteral("50"));
}

TEST(OptionFormTest, TimeoutIsStoredWhenTheBoxLosesTheFocus)
{
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        // Without an active window setFocus() moves no real focus, the box gets no focus-out event
        // and the time-out would not be stored.
        activate(form);
        auto* box = control<QLineEdit>(form, "Text1");
        box->setFocus();
        box->setText(QStringLiteral("120"));
        // Moving the focus to another control is what stores the 120; the dialog is still open
        // when the setting is read.
        control<QCheckBox>(form, "Check3")->setFocus();
        EXPECT_EQ(settings::read(keys::analysisTimeout), QStringLiteral("120"));

        // The box needs the focus again before the second value: storing hangs on losing it, and
        // the focus is on Check3 at this point.
        box->setFocus();
        box->setText(QStringLiteral("30"));
        control<QPushButton>(form, "Command1")->click();  // the close takes the focus away
    });
    EXPECT_EQ(settings::read(keys::analysisTimeout), QStringLiteral("30"));
}

TEST(OptionFormTest, CloseWhenFinishedIsKeptRetryIsNot)
{
    {
        // The inner scope destroys this window before the next one is built, as at a restart, so
        // nothing but stored settings can carry over.
        test::TestWindow window;
        withOptions(window, [&](OptionForm* form) {
            control<QCheckBox>(form, "Check2")->click();
            EXPECT_TRUE(window.state().runtime.closeWhenFinished);
            EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("1")) << "saved at once";
            control<QCheckBox>(form, "Check3")->click();
            // The retry choice is held as a number, not a flag: 1 after the click, and 0 again in
            // the restarted window because it is not stored.
            EXPECT_EQ(window.state().runtime.retryFailedTwice, 1);
            form->accept();
        });
    }
    test::TestWindow restarted;
    EXPECT_TRUE(restarted.state().runtime.closeWhenFinished);
    EXPECT_EQ(restarted.state().runtime.retryFailedTwice, 0);
    withOptions(restarted, [&](OptionForm* form) {
        EXPECT_TRUE(control<QCheckBox>(form, "Check2")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(form, "Check3")->isChecked());
        // Switching it off again shows that "0" is stored as well, not only the "1" from the first
        // window.
        control<QCheckBox>(form, "Check2")->click();
        form->accept();
    });
    EXPECT_EQ(settings::read(keys::closeWhenFinished), QStringLiteral("0"));
}

// The three counts of a run at once: shown with their stored values, kept as they change, each
// within its range, and read by the next press of the start button.
TEST(OptionFormTest, TheCountsOfARunAtOnce)
{
    test::TestWindow window;
    // The window already exists when this is written, so the dialog has to read the settings as it
    // opens. 99 lies above the maximum of 16 and gives the default 0, not the nearest allowed
    // value.
    settings::write(keys::connectionsPerSite, QStringLiteral("99"));  // out of range: the default
    withOptions(window, [](OptionForm* form) {
        EXPECT_EQ(control<QGroupBox>(form, "Frame2")->title(), QStringLiteral("同时下载"));
        EXPECT_EQ(control<QSpinBox>(form, "Spin2")->text(), QStringLiteral("不限")) << "no cap unless one is set";
        const struct {
            const char* name;
            // The columns are the value shown on opening, the range of the box and the value the
            // test then sets.
            int shown, minimum, maximum, set;
        } cases[] = {{"Spin1", 1, 1, 32, 8},
                     {"Spin2", 0, 0, 16, 2},
                     {"Spin3", 1, 1, 16, 40},
                     {"Spin4", 0, 0, 10, 3},
                     {"Spin5", 7, 1, 365, 3}};
        for (const auto& c : cases) {
            auto* box = control<QSpinBox>(form, c.name);
            EXPECT_EQ(box->value(), c.shown) << c.name;
            EXPECT_EQ(box->minimum(), c.minimum) << c.name;
            EXPECT_EQ(box->maximum(), c.maximum) << c.name;
            // QSpinBox pulls a value outside its range to the nearest limit. Spin3 is set to 40
            // with a maximum of 16, so the run options below hold 16 segments; the other four
            // values lie within range and arrive unchanged.
            box->setValue(c.set);
        }
        control<QPushButton>(form, "Command1")->click();
    });
    // Asked for after the dialog has closed, so these are the limits the next run would get. The
    // days for unfinished files are not among them and are read from the settings instead.
    const RunLimits limits = window.runHost().runOptions().limits;
    EXPECT_EQ(limits.items, 8);
    EXPECT_EQ(limits.perSite, 2);
    EXPECT_EQ(limits.segments, 16);
    EXPECT_EQ(limits.retries, 3);
    EXPECT_EQ(settings::number(keys::keepUnfinishedDays), 3) << "未完成文件保留天数, read by the next sweep";
}

// The speed limit and its hours: shown with their stored values (a stored time that is none gives
// the default), kept as they change, and read by the next press of the start button.
TEST(OptionFormTest, TheSpeedLimitAndItsHours)
{
    test::TestWindow window;
    // An hour of 25 does not exist, so the end time has to fall back to its default of 18:00,
    // which is checked in Time2 below.
    settings::write(keys::speedLimitTo, QStringLiteral("25:00"));
    withOptions(window, [](OptionForm* form) {
        EXPECT_EQ(control<QGroupBox>(form, "Frame4")->title(), QStringLiteral("限速"));
        auto* speed = control<QSpinBox>(form, "Spin6");
        EXPECT_EQ(speed->value(), 0);
        EXPECT_EQ(speed->text(), QStringLiteral("不限速"));
        // The box counts in KiB per second, so its maximum of 1048576 is 1 GiB, or 1073741824
        // bytes, per second.
        EXPECT_EQ(speed->maximum(), 1048576);
        auto* hours = control<QCheckBox>(form, "Check5");
        EXPECT_EQ(hours->text(), QStringLiteral("只在此时段限速："));
        EXPECT_FALSE(hours->isChecked());
        EXPECT_EQ(control<QTimeEdit>(form, "Time1")->time(), QTime(9, 0));
        EXPECT_EQ(control<QTimeEdit>(form, "Time2")->time(), QTime(18, 0));
        speed->setValue(512);
        EXPECT_EQ(speed->text(), QStringLiteral("512 KiB/s"));
        hours->click();
        // The period runs over midnight, with its start later than its end. Both times must come
        // out as entered, neither swapped nor refused.
        control<QTimeEdit>(form, "Time1")->setTime(QTime(22, 0));
        control<QTimeEdit>(form, "Time2")->setTime(QTime(6, 30));
        control<QPushButton>(form, "Command1")->click();
    });
    const SpeedLimit speed = window.runHost().runOptions().limits.speed;
    // The run works in bytes: 512 KiB/s in the box becomes 512 * 1024 = 524288 here.
    EXPECT_EQ(speed.bytesPerSecond, 512 * 1024);
    EXPECT_TRUE(speed.scheduled);
    EXPECT_EQ(speed.from, QTime(22, 0));
    EXPECT_EQ(speed.to, QTime(6, 30));
}

namespace {
// The proxy password as another program opening the database reads it.
QString passwordInTheDatabase()
{
    store::Database db;
    // EXPECT instead of ASSERT, since a function that returns a value cannot use the returning
    // form. A secret that cannot be read becomes "?", which no test expects, so it is never
    // mistaken for an empty password.
    EXPECT_TRUE(db.openFromSettings());
    return store::readSecret(db, QStringLiteral("代理服务器/密码")).value_or(QStringLiteral("?"));
}
}  // namespace

TEST(OptionFormTest, TheProxyIsSetInItsOwnGroupAndItsPasswordKeptInTheDatabase)
{
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        EXPECT_EQ(control<QGroupBox>(form, "Frame3")->title(), QStringLiteral("代理服务器"));
        auto* mode = control<QComboBox>(form, "Combo1");
        QStringList choices;
        for (int i = 0; i < mode->count(); ++i)
            choices << mode->itemText(i);
        // The order matters as much as the texts, because the test picks entries by index: 2 is
        // stored as "http" and 3 as "socks5".
        EXPECT_EQ(choices, (QStringList{"不使用代理服务器", "按环境变量(http_proxy 等)", "HTTP 代理服务器",
                                        "SOCKS5 代理服务器", "系统代理"}));
        EXPECT_EQ(mode->currentIndex(), 1) << "the environment by default";
        // The server's fields follow the mode: Text2 is disabled while the environment decides,
        // and choosing entry 2 has to enable all four boxes before they are filled.
        EXPECT_FALSE(control<QLineEdit>(form, "Text2")->isEnabled());
        mode->setCurrentIndex(2);
        for (const char* box : {"Text2", "Text3", "Text4", "Text5"})
            EXPECT_TRUE(control<QLineEdit>(form, box)->isEnabled()) << box;
        EXPECT_EQ(control<QLineEdit>(form, "Text5")->echoMode(), QLineEdit::Password);
        control<QLineEdit>(form, "Text2")->setText(QStringLiteral("proxy.example"));
        control<QLineEdit>(form, "Text3")->setText(QStringLiteral("3128"));
        control<QLineEdit>(form, "Text4")->setText(QStringLiteral("bob"));
        control<QLineEdit>(form, "Text5")->setText(QStringLiteral("Pa55word"));
        form->reject();  // the close box keeps what was entered, as it keeps the time-out
    });
    EXPECT_EQ(settings::read(keys::proxyMode), QStringLiteral("http"));
    EXPECT_EQ(settings::read(keys::proxyHost), QStringLiteral("proxy.example"));
    EXPECT_EQ(settings::read(keys::proxyPort), QStringLiteral("3128"));
    EXPECT_EQ(settings::read(keys::proxyUser), QStringLiteral("bob"));
    EXPECT_EQ(passwordInTheDatabase(), QStringLiteral("Pa55word"));
    // Searches the raw bytes of the settings file: the password belongs in the database only and
    // must not turn up here in plain text.
    EXPECT_FALSE(test::readFile(test::configDir() + QStringLiteral("/Quorvex/Quorvex.conf")).contains("Pa55word"));

    withOptions(window, [](OptionForm* form) {
        EXPECT_EQ(control<QComboBox>(form, "Combo1")->currentIndex(), 2);
        EXPECT_EQ(control<QLineEdit>(form, "Text5")->text(), QStringLiteral("Pa55word"));
        // Only the user name is cleared; the password box still holds its text. The stored
        // password must become empty all the same, which is checked after the dialog closes.
        control<QLineEdit>(form, "Text4")->clear();  // no login: no password is kept
        control<QComboBox>(form, "Combo1")->setCurrentIndex(3);
        form->accept();
    });
    EXPECT_EQ(settings::read(keys::proxyMode), QStringLiteral("socks5"));
    EXPECT_EQ(passwordInTheDatabase(), QString());
}

// The desktop's own proxy is a choice of its own: a stored one shows as such and OK keeps it.
TEST(OptionFormTest, TheSystemsProxyIsShownAndKept)
{
    // Stored before the window exists and never touched in the dialog, so accept() must write back
    // the same word and not replace it with another mode.
    settings::write(keys::proxyMode, QStringLiteral("system"));
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        auto* mode = control<QComboBox>(form, "Combo1");
        EXPECT_EQ(mode->currentText(), QStringLiteral("系统代理"));
        EXPECT_FALSE(control<QLineEdit>(form, "Text2")->isEnabled()) << "the desktop names the server";
        form->accept();
    });
    EXPECT_EQ(settings::read(keys::proxyMode), QStringLiteral("system"));
}

// A file of certificates for one's own servers is kept only when it holds some; a file that does not
// is refused with its reason, and an empty box keeps the system's store alone. Enter in the box
// keeps it and closes the dialog, as in any box of it.
TEST(OptionFormTest, CertificatesOfOnesOwnServers)
{
    const QString ca = test::homeDir() + QStringLiteral("/ca.pem");
    const QString notes = test::homeDir() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(test::writeFile(ca, test::readFile(test::NginxServer::caFile())));
    ASSERT_TRUE(test::writeFile(notes, "no certificate here"));
    // The text names one certificate, so the file copied from NginxServer has to hold exactly one
    // for this to match.
    const QString added = QStringLiteral("另外信任 1 个证书，系统的证书仍受信任");
    // sendEvent() delivers the key before it returns, so storing, refusing and closing have all
    // happened when the next line runs. It does not take ownership of the event, which is why the
    // key may live on the stack.
    const auto enter = [](QLineEdit* box, const QString& text) {
        box->setText(text);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &key);
    };
    test::TestWindow window;
    // One watcher spans all three openings, which withOptions() could not do. Its messages add up,
    // so the final count proves that only the notes file was refused.
    DialogWatcher watcher;
    int shown = 0;
    watcher.onDialog = [&](QDialog* dialog) {
        auto* form = qobject_cast<OptionForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialog->metaObject()->className();
        auto* box = control<QLineEdit>(form, "Text6");
        auto* said = control<QLabel>(form, "Label7");
        // Each opening is one step of the test, counted by shown: first the refused file, then the
        // accepted one, then clearing the box.
        switch (shown++) {
        case 0:
            EXPECT_EQ(control<QGroupBox>(form, "Frame5")->title(), QStringLiteral("证书"));
            EXPECT_EQ(control<QPushButton>(form, "Command2")->text(), QStringLiteral("浏览..."));
            EXPECT_EQ(box->text(), QString());
            EXPECT_EQ(box->placeholderText(), QStringLiteral("只信任系统的证书"));
            EXPECT_TRUE(said->isHidden());
            enter(box, notes);
            EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("证书文件中没有证书：") + notes});
            EXPECT_EQ(watcher.messages.back().icon, QMessageBox::Critical);
            break;
        case 1:
            EXPECT_EQ(box->text(), QString()) << "what is kept is shown";
            enter(box, ca);
            EXPECT_EQ(said->text(), added);
            // isHidden() looks at the label's own flag. Enter has already closed the form by now,
            // so isVisible() would be false for a label that was never hidden.
            EXPECT_FALSE(said->isHidden());
            break;
        default:
            EXPECT_EQ(box->text(), ca);
            EXPECT_EQ(said->text(), added);
            box->clear();
            form->reject();  // the close box keeps what was entered
        }
        // In the first two steps nothing but Enter closes the form, so this shows that the key
        // does it even when the file was refused.
        EXPECT_FALSE(form->isVisible());
    };
    // The stored path after each opening: still empty after the refusal, then the certificate
    // file, then empty again once the box was cleared.
    const QString kept[] = {QString(), ca, QString()};
    for (const QString& expected : kept) {
        window.findChild<QAction*>(QStringLiteral("menuDownloadSettings"))->trigger();
        EXPECT_EQ(settings::read(keys::caCertificates), expected) << shown;
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(watcher.messages.size(), 1u);
}

// Every box of the counts and of the limit has a name a screen reader reads, not its group's title.
TEST(OptionFormTest, EachBoxHasItsOwnName)
{
    test::TestWindow window;
    withOptions(window, [](OptionForm* form) {
        const struct {
            const char* box;
            const char* name;
        } cases[] = {
            {"Spin1", "同时下载数："},   {"Spin2", "每个网站最多连接数："}, {"Spin3", "每个文件分段数："},
            {"Spin4", "失败重试次数："}, {"Spin5", "未完成文件保留天数："}, {"Spin6", "限速："},
            {"Time1", "限速开始时间"},   {"Time2", "限速结束时间"},
        };
        for (const auto& c : cases) {
            // Asks for the interface a screen reader would use. Qt keeps it in its own cache, so
            // the test does not delete it.
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control<QWidget>(form, c.box));
            ASSERT_NE(read, nullptr) << c.box;
            EXPECT_EQ(read->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.box;
        }
        control<QPushButton>(form, "Command1")->click();
    });
}

// "下载完成后": nothing by default; the choice is kept at once, the command once it can be run.
TEST(OptionFormTest, WhatFollowsARunIsShownAndKept)
{
    const QString kept = QStringLiteral("notify-send '下载完成'");
    {
        test::TestWindow window;
        const auto messages = withOptions(window, [&](OptionForm* form) {
            EXPECT_EQ(control<QGroupBox>(form, "Frame7")->title(), QStringLiteral("下载完成后"));
            auto* choice = control<QComboBox>(form, "Combo2");
            QStringList texts;
            for (int i = 0; i < choice->count(); ++i)
                texts << choice->itemText(i);
            EXPECT_EQ(texts, (QStringList{"什么也不做", "退出程序", "睡眠", "关机", "运行命令"}));
            EXPECT_EQ(choice->currentText(), QStringLiteral("什么也不做"));
            auto* command = control<QLineEdit>(form, "Text8");
            EXPECT_FALSE(command->isEnabled()) << "only for a command";
            choice->setCurrentIndex(3);
            EXPECT_EQ(settings::read(keys::afterRun), QStringLiteral("poweroff")) << "kept at once";
            choice->setCurrentIndex(4);
            EXPECT_TRUE(command->isEnabled());
            command->setText(kept);
            // setText() does not emit editingFinished, which normally comes from Enter or from
            // losing the focus, so the test emits it to have the command stored while the dialog
            // is open.
            Q_EMIT command->editingFinished();
            EXPECT_EQ(settings::read(keys::afterRunCommand), kept);
            // A line no program can be started from is refused and the kept one shown again.
            command->setText(QStringLiteral("sort list.txt > sorted.txt"));
            // No editingFinished is emitted by hand for the second command, so it has to be caught
            // without it, at the latest by accept(). The result is one critical message that
            // mentions sh -c, and the earlier command stays stored.
            form->accept();
        });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("sh -c"))) << messages[0].text.toStdString();
        EXPECT_EQ(settings::read(keys::afterRunCommand), kept);
    }
    test::TestWindow restarted;
    withOptions(restarted, [&](OptionForm* form) {
        EXPECT_EQ(control<QComboBox>(form, "Combo2")->currentText(), QStringLiteral("运行命令"));
        EXPECT_EQ(control<QLineEdit>(form, "Text8")->text(), kept);
        form->reject();
    });
    // Written while the window is open; the next opening reads it. A word the form does not know
    // has to show as the first entry, "do nothing", so that it can never select an action.
    settings::write(keys::afterRun, QStringLiteral("reboot"));  // not one of its words
    withOptions(restarted, [](OptionForm* form) {
        EXPECT_EQ(control<QComboBox>(form, "Combo2")->currentText(), QStringLiteral("什么也不做"));
        form->reject();
    });
}
