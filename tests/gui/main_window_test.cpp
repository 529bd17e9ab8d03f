/*
 * Exercises the main window as a user would: its first appearance, skins and cursor, menus, check
 * buttons, sorting, the browser pane, status lines, leaving the program, and dropped addresses.
 * Each test prepares settings or files, builds a TestWindow, acts through widgets, menu actions or
 * synthetic events, and compares the widgets, the shared window state and the messages caught by a
 * DialogWatcher. Settings must be written before the window is built, since they are read at
 * start-up. Many tests set the activity flags directly to imitate a running download or analysis,
 * so no network is needed. The counter labels are not live: they change only when the window
 * refreshes them, and several tests depend on that delay.
 */
#include "AniFile.h"
#include "DialogWatcher.h"
#include "EventLoop.h"
#include "Input.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/base/Activity.h"
#include "gui/app/WindowRunHost.h"
#include "core/download/TemporaryFile.h"
#include "core/settings/Settings.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/common/ElidedLabel.h"
#include "gui/list/DownloadListView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <climits>

using namespace quorvex;
using test::DialogWatcher;

namespace {
const QString warningText = QStringLiteral("界面皮肤文件丢失，您需要重新设置软件皮肤！");

void addItems(DownLoadWebFiles& w, int n)
{
    for (int i = 1; i <= n; ++i) {
        const QString name = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        w.state().list.add(QStringLiteral("http://h/") + name + name, name, QStringLiteral("http://h/") + name);
    }
}

// Reads the labels without refreshing them, so a test can see whether an action refreshed the
// counters. The order is listed, checked, selected.
QStringList counters(const DownLoadWebFiles& w)
{
    return {w.controls().Label1->text(), w.controls().Label23->text(), w.controls().Label24->text()};
}

// The names in present list order, which is how the sorting test observes a sort. Items are
// numbered from 1.
QStringList linkNames(const DownloadList& list)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i)
        out << list.item(i).linkName;
    return out;
}

// A skin file in the test's home; its path.
QString writeSkin(const char* name, const QByteArray& content)
{
    const QString path = test::homeDir() + QLatin1Char('/') + QLatin1String(name);
    // The file is closed when f goes out of scope on return, so the content is on disk before a
    // window or dialog opens the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// Leaves the temporary download file in the save folder, as a run would; returns its path.
QString leaveTemporaryFile(DownLoadWebFiles& w)
{
    // Uses the folder shown in the window and the fallback number of days, so the file is made
    // through the window's own TemporaryFile object, which is the one the exit clean-up works
    // with.
    const QString path = w.temporaryFile().create(w.controls().Combo1->currentText(), counts::keepUnfinishedDays.fallback);
    EXPECT_TRUE(QFile::exists(path));
    return path;
}
}  // namespace

TEST(MainWindowTest, FirstStartWithoutSettings)
{
    DialogWatcher watcher;
    test::TestWindow w;
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
    EXPECT_EQ(w.objectName(), QStringLiteral("DownLoadWebFiles"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvex－Vantro外部下载"));

    const char* names[] = {"Picture4",    "Label1",    "Label23",      "Label24",   "Check4",    "ListView1",
                           "WebBrowser1", "Command8",  "Command3",     "Command5",  "Command10", "Command6",
                           "Command7",    "Check1",    "Check5",       "Option1_0", "Option1_1", "Option1_2",
                           "Option5_0",   "Option5_1", "Check2",       "Check3",    "Combo1",    "Image1",
                           "Image2",      "Label5",    "ProgressBar1", "Label10",   "Label6",    "Label15",
                           "Label14",     "Label2",    "Command1",     "Command4",  "Command2"};
    // Lookup is by object name, so renaming a widget breaks this test even if the window looks the
    // same.
    for (const char* name : names)
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"Label1", "0"},
        {"Label23", "0"},
        {"Label24", "0"},
        {"Check4", "下载后将被清除出列表 (打勾项才可以被下载)"},
        {"Command8", "切换"},
        {"Command3", "全部打勾"},
        {"Command5", "全部不打勾"},
        {"Command10", "特定打勾"},
        {"Command6", "选中项打勾"},
        {"Command7", "选中项不打勾"},
        {"Check1", "存入指定文件夹"},
        {"Check5", "自动创建目录树"},
        {"Option1_0", "覆盖"},
        {"Option1_1", "跳过"},
        {"Option1_2", "重命名"},
        {"Option5_0", "原文件名"},
        {"Option5_1", "链接名称"},
        {"Check2", "存入『Vantro资料库』"},
        {"Check3", "下载前分析网址"},
        {"Label5", "没有开始"},
        {"Label10", "0 KB"},
        {"Label6", "没有连接"},
        {"Label15", "下载法"},
        {"Label14", "| 出错信息："},
        {"Label2", "无"},
        {"Command1", "开始下载"},
        {"Command4", "保存"},
        {"Command2", "退出"},
    };
    for (const auto& t : texts) {
        QWidget* widget = w.findChild<QWidget*>(QString::fromLatin1(t.name));
        ASSERT_NE(widget, nullptr) << t.name;
        // Labels, buttons and check boxes have no common text() method, but each has a "text"
        // property, so one loop can read them all.
        const QString shown = widget->property("text").toString();
        EXPECT_EQ(shown, QString::fromUtf8(t.text)) << t.name;
    }
    EXPECT_EQ(w.controls().Command4->toolTip(), QStringLiteral("保存列表中打勾项到[Vantro下载库]"));
    EXPECT_EQ(w.controls().Command2->toolTip(), QStringLiteral("退出该下载窗口"));
    EXPECT_EQ(w.controls().Image1->toolTip(), QStringLiteral("改变保存文件的文件夹"));
    EXPECT_EQ(w.controls().Image2->toolTip(), QStringLiteral("打开该文件夹"));
    EXPECT_TRUE(w.controls().Check1->isChecked());
    EXPECT_FALSE(w.controls().Check2->isChecked());
    EXPECT_TRUE(w.controls().Option1[2]->isChecked());
    EXPECT_TRUE(w.controls().Option5[1]->isChecked());
    EXPECT_TRUE(w.controls().Combo1->isEditable());

    EXPECT_EQ(w.state().list.count(), 0);
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(w.state().saveFolder, test::downloadDir() + QStringLiteral("/"));
    EXPECT_EQ(w.controls().Combo1->currentText(), w.state().saveFolder);
    EXPECT_EQ(w.state().productFolder, test::dataDir() + QStringLiteral("/Quorvex/"));
    EXPECT_FALSE(w.state().runtime.closeWhenFinished);
    EXPECT_TRUE(w.state().runtime.useDownloadMethod);
    EXPECT_TRUE(w.state().runtime.showPagePictures);
    // A set stopAnalysis flag means that no analysis is going on. Together with a cleared
    // isDownloading it is the idle state in which leaving and sorting are allowed.
    EXPECT_TRUE(w.state().activity.stopAnalysis);
    EXPECT_FALSE(w.state().activity.isDownloading);
    EXPECT_FALSE(w.state().exitRequested);
    EXPECT_FALSE(w.state().browserInFront);
    EXPECT_EQ(w.controls().listStack->currentWidget(), w.controls().ListView1);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr) << "the browser is made on first use";

    // With no product folder named in the settings, start-up puts the default skin into its own
    // data folder. A named folder is treated differently, as NamedProductFolderIsNeverWrittenTo
    // shows.
    EXPECT_TRUE(QFile::exists(test::dataDir() + QStringLiteral("/Quorvex/quorvex.skn")));
    EXPECT_TRUE(w.styleSheet().contains(QStringLiteral("DownLoadWebFiles"))) << "the default skin is applied";
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor) << "no body.ani, no animated cursor";
}

TEST(MainWindowTest, MissingSkinWarnsOnce)
{
    // The setting names a file that does not exist. The window warns and stays unstyled; it does
    // not fall back to the default skin.
    settings::write(keys::skin, test::homeDir() + QStringLiteral("/gone.skn"));
    DialogWatcher watcher;
    test::TestWindow w;
    ASSERT_EQ(watcher.messages.size(), 1u) << watcher.texts().join(u'|').toStdString();
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.messages[0].text, warningText);
    EXPECT_TRUE(w.styleSheet().isEmpty());
}

TEST(MainWindowTest, NamedProductFolderIsNeverWrittenTo)
{
    const QString product = test::homeDir() + QStringLiteral("/product/");
    ASSERT_TRUE(QDir().mkpath(product));
    settings::write(keys::productFolder, product);
    DialogWatcher watcher;
    test::TestWindow w;
    // The order counts as well: the skin warning comes first and the database error last.
    EXPECT_EQ(watcher.texts(), (QStringList{warningText, QStringLiteral("14unable to open database file")}))
        << "the missing skin warns; the missing database is the one error at the end";
    EXPECT_TRUE(QDir(product).isEmpty());
    // The default folder must stay without a skin too, so a named folder that lacks one does not
    // cause a copy to be made elsewhere.
    EXPECT_FALSE(QFile::exists(test::dataDir() + QStringLiteral("/Quorvex/quorvex.skn")));
    EXPECT_EQ(w.state().productFolder, product);
}

TEST(MainWindowTest, ChosenSkinAndAnimatedCursorAreUsed)
{
    const QString skin = writeSkin("blue.skn", "QPushButton { color: blue; }");
    settings::write(keys::skin, skin);
    // Two frames in different colours make a valid animated cursor file.
    test::AniParts parts;
    parts.frames = {test::iconFile(Qt::red), test::iconFile(Qt::green)};
    ASSERT_TRUE(QDir().mkpath(settings::programFolder()));
    {
        // The inner scope closes the file, so all its bytes are written before the window looks
        // for it.
        QFile f(settings::programFolder() + QStringLiteral("body.ani"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::aniFile(parts));
    }
    DialogWatcher watcher;
    test::TestWindow w;
    EXPECT_TRUE(watcher.messages.empty());
    EXPECT_EQ(w.styleSheet(), QStringLiteral("QPushButton { color: blue; }"));
    // A bitmap shape shows that the cursor came from the file. The list is checked separately
    // because it must show the same cursor as the window.
    EXPECT_EQ(w.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.controls().ListView1->cursor().shape(), Qt::BitmapCursor);
}

TEST(MainWindowTest, ChangingTheSkinKeepsTheOldOneWhenTheNewOneCannotBeUsed)
{
    QByteArray randomBytes;
    // The fixed seed gives the same 400 bytes on every run, so a failure can be repeated.
    QRandomGenerator bytes(12);
    for (int i = 0; i < 400; ++i)
        randomBytes.append(char(bytes.bounded(256)));
    const struct {
        const char* name;
        QByteArray content;  // empty: the dialog is cancelled
        bool used;
    } cases[] = {
        {"a style sheet", "QPushButton { color: blue; }", true},
        {"random bytes", randomBytes, false},
        {"an unfinished rule", "QPushButton { color: blue; ", false},
        {"cancelled", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new home, otherwise the skin chosen in the first case would
        // still be set when the next window starts.
        test::freshHome();
        test::TestWindow w;
        const QString oldSkin = w.styleSheet();
        const QString oldSetting = settings::read(keys::skin);
        // The file is written in the cancelled case too, but with no content, and the dialog
        // callback never selects it there.
        const QString chosen = writeSkin("chosen.skn", c.content);
        // Created after the window, so it holds only messages caused by the skin change.
        DialogWatcher watcher;
        watcher.onDialog = [&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            // A failed assertion here leaves only the callback, not the whole test, because it
            // returns from the lambda.
            ASSERT_NE(files, nullptr);
            if (c.content.isEmpty())
                return;
            files->selectFile(chosen);
            // QFileDialog overrides accept() as a protected method, so the call goes through the
            // QDialog type, where it is public. Being virtual, it still runs the file dialog's
            // version.
            static_cast<QDialog*>(files)->accept();
        };
        w.findChild<QAction*>(QStringLiteral("menuChangeSkin"))->trigger();
        if (c.used) {
            EXPECT_TRUE(watcher.messages.empty());
            EXPECT_EQ(w.styleSheet(), QString::fromUtf8(c.content));
            EXPECT_EQ(settings::read(keys::skin), chosen);
            continue;
        }
        // A refused or cancelled choice must leave both the applied style and the stored setting
        // alone. Changing only one of them would give a different look at the next start.
        EXPECT_EQ(w.styleSheet(), oldSkin);
        EXPECT_EQ(settings::read(keys::skin), oldSetting);
        if (c.content.isEmpty()) {
            EXPECT_TRUE(watcher.messages.empty());
            continue;
        }
        ASSERT_EQ(watcher.messages.size(), 1u);
        EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(watcher.messages[0].text, QStringLiteral("321无效文件格式：") + chosen);
    }
}

TEST(MainWindowTest, UnparsableSkinAtStartUpIsTheFailureTold)
{
    const QString skin = writeSkin("bad.skn", "QPushButton { color: blue; ");
    settings::write(keys::skin, skin);
    DialogWatcher watcher;
    test::TestWindow w;
    // Comparing the whole list proves that this is the only message, so an unreadable skin is not
    // also reported as missing.
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("321无效文件格式：") + skin});
    EXPECT_TRUE(w.styleSheet().isEmpty());
    // The setting still names the bad file: start-up tells the failure but does not rewrite the
    // user's choice.
    EXPECT_EQ(settings::read(keys::skin), skin);
}

TEST(MainWindowTest, BrokenCursorFileIsIgnored)
{
    ASSERT_TRUE(QDir().mkpath(settings::programFolder()));
    QFile f(settings::programFolder() + QStringLiteral("body.ani"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The marks at both ends look like an animated cursor, but no chunks follow, so there is no
    // frame to show. The window keeps the arrow and says nothing.
    f.write("RIFF....ACON");
    // The explicit close is needed because f lives until the end of the test, and buffered bytes
    // might otherwise not be on disk when the window reads the file.
    f.close();
    DialogWatcher watcher;
    test::TestWindow w;
    EXPECT_TRUE(watcher.messages.empty());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TEST(MainWindowTest, PopupMenuEntriesInOrder)
{
    test::TestWindow w;
    // Turns a menu into a list that can be compared in one step: a separator becomes "-", and a
    // disabled entry gets "(off)" after its text. Order, grouping and availability are thus all
    // checked together.
    auto describe = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : "(off)"));
        return out;
    };
    EXPECT_EQ(w.controls().popupMenu->title(), QStringLiteral("网址"));
    // The first two entries are off because no download is running in a new window.
    EXPECT_EQ(describe(w.controls().popupMenu),
              (QStringList{"暂停(off)", "继续(off)", "-", "打开『Vantro下载库』", "清空『Vantro下载库』", "-", "网址", "定制网址", "-", "清除", "-",
                           "所有打勾项", "-", "更换皮肤...", "下载设置", "查看下载报告", "-", "名称查找...", "-", "帮助"}));
    // Finds an entry by object name and returns its submenu. A wrong name would give a null action
    // and crash here, not report a failed comparison.
    auto sub = [&](const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name))->menu(); };
    EXPECT_EQ(describe(sub("menuUrl")), (QStringList{"复制", "粘贴", "打开", "修理", "更新网址…"}));
    EXPECT_EQ(describe(sub("menuCustomUrls")), (QStringList{"批量定制一", "批量定制二"}));
    EXPECT_EQ(describe(sub("menuRemove")), (QStringList{"选中项", "未选中项", "-", "打勾项", "未打勾项", "-",
                                                        "重复项(名称+网址)", "指定字数的链接名称项", "所有"}));
    EXPECT_EQ(describe(sub("menuAllChecked")), (QStringList{"输出清单到文件", "-", "修整链接名称", "修改文件类型", "-",
                                                            "分析文件大小", "停止分析", "查看分析结果"}));

    DialogWatcher watcher;
    // The message must contain the version the tests were built with, so the macro and the text
    // shown cannot drift apart.
    w.findChild<QAction*>(QStringLiteral("menuAbout"))->trigger();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_TRUE(watcher.messages[0].text.contains(QStringLiteral(QUORVEX_VERSION)));
}

TEST(MainWindowTest, CheckButtonsAndCounters)
{
    test::TestWindow w;
    // The button also refreshes the counters, so this shows that a refresh of an empty list gives
    // zeros.
    w.controls().Command6->click();
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"})) << "nothing to change in an empty list";

    addItems(w, 10);
    // The check is set on the list itself, past the buttons, so the labels stay at zero although
    // ten items are present.
    w.state().list.setChecked(1, true);
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"})) << "counters only follow 数据显示";
    w.controls().Command6->click();
    EXPECT_EQ(counters(w), (QStringList{"10", "1", "0"})) << "no selection changes no check";

    for (int i : {2, 5, 9})
        w.state().list.setSelected(i, true);
    w.controls().Command6->click();
    // Item 1 was checked before and 2, 5 and 9 are added, which makes four checked and three
    // selected.
    EXPECT_EQ(counters(w), (QStringList{"10", "4", "3"}));
    for (int i : {2, 5, 9})
        EXPECT_TRUE(w.state().list.item(i).checked);
    EXPECT_TRUE(w.state().list.item(1).checked) << "unselected items keep their marks";
    // Takes the marks off the three selected items only, leaving item 1. The two buttons after it
    // act on all ten, and the selection stays at three throughout.
    w.controls().Command7->click();
    EXPECT_EQ(counters(w), (QStringList{"10", "1", "3"}));
    w.controls().Command3->click();
    EXPECT_EQ(counters(w), (QStringList{"10", "10", "3"}));
    w.controls().Command5->click();
    EXPECT_EQ(counters(w), (QStringList{"10", "0", "3"}));
}

TEST(MainWindowTest, MouseReleaseRefreshesButRightButtonOnlyShowsTheMenu)
{
    test::TestWindow w;
    // The window must be shown, as the row positions and the menu's visibility are checked on
    // screen.
    w.show();
    addItems(w, 3);
    w.state().list.setAllChecks(true);
    QWidget* viewport = w.controls().ListView1->viewport();
    // Model rows count from 0 while list items count from 1, so index(1, 1) lies in item 2.
    const QPoint row2 = w.controls().ListView1->visualRect(w.controls().ListView1->model()->index(1, 1)).center();

    test::mouseClick(viewport, Qt::RightButton, row2);
    EXPECT_TRUE(w.controls().popupMenu->isVisible());
    // Three items are listed by now, so the zeros prove that the right click did not refresh the
    // labels.
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"}));
    w.controls().popupMenu->hide();
    w.数据显示();
    EXPECT_EQ(counters(w), (QStringList{"3", "3", "0"})) << "a right click selects nothing";

    test::mouseClick(viewport, Qt::LeftButton, row2);
    // The left click selects item 2 and refreshes the labels. The checked count stays at three, so
    // clicking in this column does not toggle the mark.
    EXPECT_EQ(counters(w), (QStringList{"3", "3", "1"}));

    // A check changed with the keyboard waits for the next refresh.
    test::keyClick(w.controls().ListView1, Qt::Key_Space);
    EXPECT_FALSE(w.state().list.item(2).checked);
    EXPECT_EQ(counters(w), (QStringList{"3", "3", "1"}));
    w.数据显示();
    EXPECT_EQ(counters(w), (QStringList{"3", "2", "1"}));
}

TEST(MainWindowTest, MenuKeyAndShiftF10OpenThePopupMenuAtTheFocusedRow)
{
    test::TestWindow w;
    w.show();
    addItems(w, 3);
    DownloadListView* view = w.controls().ListView1;
    // Gives item 2 the focus, which is model row 1 in the next line. The menu has to open at this
    // row and not at the mouse position.
    w.state().list.setCurrentIndex(2);
    const QRect row = view->visualRect(view->model()->index(1, 0));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } keys[] = {
        {Qt::Key_Menu, Qt::NoModifier, true},
        {Qt::Key_F10, Qt::ShiftModifier, true},
        {Qt::Key_F10, Qt::NoModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        test::keyClick(view, k.key, k.modifiers);
        QMenu* menu = w.controls().popupMenu;
        EXPECT_EQ(menu->isVisible(), k.opens);
        if (k.opens) {
            // The menu's position is in screen coordinates and the row's is relative to the
            // viewport, so one has to be converted before they can be compared.
            const QPoint at = view->viewport()->mapFromGlobal(menu->pos());
            EXPECT_GE(at.y(), row.top());
            // QRect::bottom() is the last pixel inside the rectangle. For a row with top 20 and
            // height 20 it is 39, so a menu placed directly below the row, at 40, still passes.
            EXPECT_LE(at.y(), row.bottom() + 1);
        }
        // Hidden after every round, otherwise the menu opened by Shift+F10 would still be visible
        // when plain F10 is expected to open nothing.
        menu->hide();
    }
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"})) << "the menu key does nothing else";
}

TEST(MainWindowTest, SortingIsRefusedWhileBusy)
{
    test::TestWindow w;
    addItems(w, 3);
    QHeaderView* header = w.controls().ListView1->header();
    // Each round makes only one activity busy. With true, a download runs and stopAnalysis is set;
    // with false, no download runs and stopAnalysis is cleared, which stands for a running
    // analysis. Either one alone must block sorting.
    for (const bool downloading : {true, false}) {
        w.state().activity.isDownloading = downloading;
        w.state().activity.stopAnalysis = downloading;  // a run, then an analysis
        DialogWatcher watcher;
        // Emitting the header's signal has the effect of a click on the column title without
        // needing its position on screen.
        emit header->sectionClicked(0);
        ASSERT_EQ(watcher.messages.size(), 1u);
        EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(watcher.messages[0].text, QStringLiteral("停止下载和停止分析后方可排序！"));
        EXPECT_EQ(linkNames(w.state().list), (QStringList{"n01", "n02", "n03"}));
    }

    // A default Activity is idle, so the same click now sorts.
    w.state().activity = Activity{};
    DialogWatcher watcher;
    emit header->sectionClicked(0);
    EXPECT_EQ(linkNames(w.state().list), (QStringList{"n03", "n02", "n01"}))
        << "the first click on 链接名称 sorts descending";
    emit header->sectionClicked(0);
    EXPECT_EQ(linkNames(w.state().list), (QStringList{"n01", "n02", "n03"}));
    // The list is back in the order n01, n02, n03, so these sizes belong to the items in that
    // order.
    w.state().list.setSubItem(1, SizeColumn, QStringLiteral("9.00KB"));
    w.state().list.setSubItem(2, SizeColumn, QStringLiteral("10.00KB"));
    w.state().list.setSubItem(3, SizeColumn, QStringLiteral("2.00KB"));
    emit header->sectionClicked(4);
    // As text, "10.00KB" comes before "2.00KB" and "9.00KB" because the first characters are
    // compared first. That gives n02, n03, n01, not the order of the real sizes.
    EXPECT_EQ(linkNames(w.state().list), (QStringList{"n02", "n03", "n01"}))
        << "another column sorts ascending, by text";
    emit header->sectionClicked(4);
    EXPECT_EQ(linkNames(w.state().list), (QStringList{"n01", "n03", "n02"}));
    EXPECT_TRUE(watcher.messages.empty());
}

TEST(MainWindowTest, SwitchAndDoubleClick)
{
    test::TestWindow w;
    w.show();
    addItems(w, 2);
    const QPoint row1 = w.controls().ListView1->visualRect(w.controls().ListView1->model()->index(0, 1)).center();
    QWidget* viewport = w.controls().ListView1->viewport();
    // Two pixels above the lower edge of the viewport, which with only two items is empty space
    // below the rows.
    const QPoint below(row1.x(), viewport->height() - 2);
    test::mouseDoubleClick(viewport, below);
    EXPECT_FALSE(w.state().browserInFront) << "no item at all selected: nothing happens";

    // A click beside the rows clears the selection; the focus stays on the row.
    test::mouseClick(viewport, Qt::LeftButton, row1);
    test::mouseClick(viewport, Qt::LeftButton, below);
    // These two conditions make the case different from the one before: now an item has the focus,
    // but none is selected.
    ASSERT_EQ(w.state().list.currentIndex(), 1);
    ASSERT_EQ(w.state().list.counts().selected, 0);
    test::mouseDoubleClick(viewport, below);
    EXPECT_FALSE(w.state().browserInFront) << "the focused item is not selected: nothing happens";
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);

    w.controls().Command8->click();
    EXPECT_TRUE(w.state().browserInFront);
    EXPECT_EQ(w.controls().listStack->currentWidget(), w.controls().WebBrowser1);
    // The view did not exist until this first switch. Switching back only changes the page on top
    // of the stack.
    ASSERT_NE(w.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);
    w.controls().Command8->click();
    EXPECT_FALSE(w.state().browserInFront);
    EXPECT_EQ(w.controls().listStack->currentWidget(), w.controls().ListView1);

    test::mouseDoubleClick(w.controls().ListView1->viewport(), row1);
    EXPECT_TRUE(w.state().browserInFront);
    EXPECT_EQ(w.controls().listStack->currentWidget(), w.controls().WebBrowser1);
    // The pane's page asks for the item's address.
    QUrl requested;
    // Searches by property name, so the test needs no browser type. If no child has the property,
    // requested stays an empty URL and the comparison below fails.
    for (const QObject* o : w.findChild<QWidget*>(QStringLiteral("WebBrowser1View"))->children()) {
        if (o->metaObject()->indexOfProperty("requestedUrl") >= 0)
            requested = o->property("requestedUrl").toUrl();
    }
    EXPECT_EQ(requested, QUrl(QStringLiteral("http://h/n01")));
}

TEST(MainWindowTest, DestinationBoxesKeepOneOn)
{
    test::TestWindow w;
    DialogWatcher watcher;
    // There are two helpers because a negated panelEnabled would already be true with just one of
    // the three widgets disabled.
    auto panelEnabled = [&] {
        return w.controls().Combo1->isEnabled() && w.controls().Image1->isEnabled() && w.controls().Image2->isEnabled();
    };
    auto panelDisabled = [&] {
        return !w.controls().Combo1->isEnabled() && !w.controls().Image1->isEnabled() &&
               !w.controls().Image2->isEnabled();
    };

    // Check1 starts on and Check2 off, so this click would leave neither destination. The window
    // turns Check2 on in its place.
    w.controls().Check1->click();
    EXPECT_FALSE(w.controls().Check1->isChecked());
    EXPECT_TRUE(w.controls().Check2->isChecked());
    EXPECT_TRUE(panelDisabled());

    w.controls().Check2->click();
    EXPECT_FALSE(w.controls().Check2->isChecked());
    EXPECT_TRUE(w.controls().Check1->isChecked());
    EXPECT_TRUE(panelEnabled());

    // Now both boxes are on before Check1 is turned off, so nothing has to be turned on in its
    // place. The folder controls follow Check1 alone, whatever Check2 shows.
    w.controls().Check2->click();
    w.controls().Check1->click();
    EXPECT_TRUE(panelDisabled());
    EXPECT_TRUE(w.controls().Check2->isChecked());
    w.controls().Check1->click();
    EXPECT_TRUE(panelEnabled());
    EXPECT_TRUE(watcher.messages.empty());

    w.state().activity.isDownloading = true;  // a run is active
    // Check2 is on at this point, so the click turns it off. During a run the window complains,
    // but does not set the box back.
    w.controls().Check2->click();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("请先停止下载！"));
    EXPECT_FALSE(w.controls().Check2->isChecked()) << "the box keeps its new state";
}

TEST(MainWindowTest, StatusLinesAndProgressOfLargeFiles)
{
    test::TestWindow w;
    // The run reports through this interface, so the test writes the lines the same way a download
    // does.
    DownloadUi& ui = w.runHost();
    ui.setStatusLine(QStringLiteral("正在下载"));
    ui.setConnectionLine(QStringLiteral("连接成功"));
    ui.setSizeLine(QStringLiteral("12.00 KB"));
    ui.setErrorLine(QStringLiteral("超时"));
    ui.setCaption(QStringLiteral("50% a.zip"));
    EXPECT_EQ(w.controls().Label5->text(), QStringLiteral("正在下载"));
    EXPECT_EQ(w.controls().Label6->text(), QStringLiteral("连接成功"));
    EXPECT_EQ(w.controls().Label10->text(), QStringLiteral("12.00 KB"));
    EXPECT_EQ(w.controls().Label2->text(), QStringLiteral("超时"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("50% a.zip"));

    // The value is widened before the shift, since 5 << 30 does not fit in an int. At 5368709120
    // it is also beyond the int range of a QProgressBar, so the window has to scale it.
    const qint64 fiveGiB = qint64(5) << 30;
    ui.setProgressMaximum(fiveGiB);
    ui.setProgressValue(fiveGiB / 2);
    QProgressBar* bar = w.controls().ProgressBar1;
    // Must be positive, as the next line divides by it and a bar whose range is 0 to 0 only shows
    // a busy indicator.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.5, 0.01);
    ui.setProgressValue(fiveGiB);
    // Rounding during scaling must not keep a finished file just short of full.
    EXPECT_EQ(bar->value(), bar->maximum());
    ui.setProgressMaximum(1000);
    ui.setProgressValue(250);
    // A maximum that fits in an int is passed on unchanged, and no scale is left over from the
    // large file before it.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 250);
}

TEST(MainWindowTest, LongStatusLinesAreCutWithAnEllipsisAndWhollyInTheirToolTips)
{
    test::TestWindow w;
    w.show();
    // Taken after the window is shown, so later comparisons are made against its real size.
    const QSize size = w.size();
    DownloadUi& ui = w.runHost();
    auto askToolTip = [](QLabel* label) {
        // Sends the event that Qt itself sends when the mouse rests on a widget, so the test need
        // not wait for the tool tip delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &help);
    };

    // A line that fits is shown as it is, with no tool tip.
    ui.setErrorLine(QStringLiteral("超时"));
    EXPECT_EQ(qobject_cast<ElidedLabel*>(w.controls().Label2)->shownText(), QStringLiteral("超时"));
    askToolTip(w.controls().Label2);
    EXPECT_FALSE(QToolTip::isVisible());

    const QString tail =
        QStringLiteral("Failed to connect to 127.0.0.1 port 9 after 0 ms: 拒绝连接/http://127.0.0.1:9/").repeated(3);
    const struct {
        QLabel* label;
        // A pointer to the interface method lets one loop write all three lines.
        void (DownloadUi::*write)(const QString&);
    } lines[] = {
        {w.controls().Label2, &DownloadUi::setErrorLine},
        {w.controls().Label5, &DownloadUi::setStatusLine},
        {w.controls().Label6, &DownloadUi::setConnectionLine},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.label->objectName().toStdString());
        const QString whole = QStringLiteral("7:") + tail;
        (ui.*line.write)(whole);
        EXPECT_EQ(line.label->text(), whole) << "the label keeps the whole text";
        EXPECT_EQ(w.size(), size) << "a long line does not widen the window";
        auto* elided = qobject_cast<ElidedLabel*>(line.label);
        ASSERT_NE(elided, nullptr);
        const QString shown = elided->shownText();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // whole text, so the cut is made at the end and not in the middle.
        EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
        // The shortened text, ellipsis included, must fit inside the label.
        EXPECT_LE(line.label->fontMetrics().horizontalAdvance(shown), line.label->contentsRect().width());

        askToolTip(line.label);
        EXPECT_EQ(QToolTip::text(), whole);
        // All three labels get the same text, so a tool tip left open here could make the next
        // label's check pass wrongly.
        QToolTip::hideText();
    }
}

TEST(MainWindowTest, ExitIsRefusedDuringARun)
{
    test::TestWindow w;
    w.show();
    w.state().activity.isDownloading = true;
    DialogWatcher watcher;
    w.controls().Command2->click();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("请先停止下载方可退出！"));
    // A refusal during a download does not leave an exit request behind, unlike the refusal during
    // an analysis tested further down.
    EXPECT_FALSE(w.state().exitRequested);
    EXPECT_TRUE(w.isVisible());

    // close() returns false when the window ignores the close event. This path has its own
    // message, which names the analysis as well.
    EXPECT_FALSE(w.close()) << "the close box is refused as well";
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("请先停止下载和分析方可退出！"));
}

TEST(MainWindowTest, CloseBoxEndsAtOnceAndLeavesTheTemporaryFile)
{
    test::TestWindow w;
    w.show();
    // Set by hand as a marker: the full clean-up resets it to null, so its value afterwards shows
    // which way of leaving was taken.
    listOwner = &w.commandContext();
    const QString temporary = leaveTemporaryFile(w);
    // No exit was requested beforehand, so the close box ends the program directly and skips the
    // clean-up that the exit button performs.
    EXPECT_TRUE(test::endsProgram([&] { w.close(); }));
    EXPECT_TRUE(QFile::exists(temporary));
    EXPECT_EQ(listOwner, &w.commandContext()) << "no clean-up";
    EXPECT_FALSE(w.styleSheet().isEmpty());
}

TEST(MainWindowTest, ExitButtonCleansUp)
{
    test::TestWindow w;
    w.show();
    listOwner = &w.commandContext();
    const QString temporary = leaveTemporaryFile(w);
    EXPECT_TRUE(test::endsProgram([&] { w.controls().Command2->click(); }));
    EXPECT_TRUE(w.state().exitRequested);
    // The file, the list owner, the window and the skin are each checked, because together they
    // show that the whole clean-up ran and not just a part of it.
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(listOwner, nullptr);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.styleSheet().isEmpty()) << "the skin is released";
}

TEST(MainWindowTest, ExitDuringAnAnalysisIsRefusedUntilItStops)
{
    test::TestWindow w;
    w.show();
    const QString temporary = leaveTemporaryFile(w);
    // A cleared flag stands for an analysis still in progress.
    w.state().activity.stopAnalysis = false;
    DialogWatcher watcher;
    w.controls().Command2->click();
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("请先停止下载和分析方可退出！")});
    // The request is kept although the exit was refused, and this is what changes the meaning of
    // the close box below.
    EXPECT_TRUE(w.state().exitRequested);
    EXPECT_TRUE(w.isVisible());

    // The exit request stands, so a later close box performs the full clean-up.
    w.state().activity.stopAnalysis = true;
    EXPECT_TRUE(test::endsProgram([&] { w.close(); }));
    // In CloseBoxEndsAtOnceAndLeavesTheTemporaryFile the same close box leaves the file alone.
    // Here it is gone because the earlier request was still standing.
    EXPECT_FALSE(QFile::exists(temporary));
}

TEST(MainWindowTest, DroppedLinksThatAreRefusedAreListedWithWhy)
{
    DialogWatcher watcher;
    test::TestWindow w;
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("magnet:?xt=urn:btih:%1").arg(i);
    // Fourteen entries in one drop: one wrapped address that is accepted, one text that is no
    // address, and twelve links of an unsupported kind.
    w.addPastedUrls(QStringList{QStringLiteral("thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa"),
                                QStringLiteral("not an address")} +
                    many);
    ASSERT_EQ(w.state().list.count(), 1);
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h.example/a.zip"));
    ASSERT_EQ(watcher.messages.size(), 1u) << "one box for the whole drop";
    const QStringList lines = watcher.messages[0].text.split(u'\n');
    // One heading, ten refused links and one closing line with the total make twelve lines. The
    // total of 12 covers only the unsupported links: the plain text is neither listed nor counted.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("以下链接没有加入列表："));
    EXPECT_EQ(lines[1], QStringLiteral("magnet:?xt=urn:btih:0：不支持的链接类型"));
    EXPECT_EQ(lines[11], QStringLiteral("……共 12 个"));
}

TEST(MainWindowTest, AddressesFromTheCommandLineAndDropsAreAddedAsPasted)
{
    DialogWatcher watcher;
    test::TestWindow w;
    w.addPastedUrls(
        {QStringLiteral("http://h/a.zip"), QStringLiteral("not an address"), QStringLiteral("http://h/a.zip")});
    // The same address comes twice under the same given name, so the second is dropped without a
    // message, as is the text that is no address.
    ASSERT_EQ(w.state().list.count(), 1) << "the key rule holds for them too";
    EXPECT_EQ(w.state().list.item(1).linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(w.state().list.item(1).fileType(), QStringLiteral("zip"));
    // Added items are listed but not checked, and the counters are refreshed without any button
    // being pressed.
    EXPECT_EQ(counters(w), (QStringList{"1", "0", "0"}));

    QMimeData urls;
    urls.setUrls({QUrl(QStringLiteral("ftp://h/b.tar")), QUrl(QStringLiteral("http://h/c.htm"))});
    QMimeData text;
    text.setText(QStringLiteral("http://h/d.rar"));
    // Browsers and file managers may offer a list of URLs or just plain text, so both forms go
    // through the same steps.
    for (QMimeData* data : {&urls, &text}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // An item view receives drags on its viewport, so the events go there. The enter event
        // must be accepted before a drop makes sense.
        QApplication::sendEvent(w.controls().ListView1->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.controls().ListView1->viewport(), &drop);
    }
    // One item from the call above, two from the URL list and one from the text make four, all
    // with the same given name.
    EXPECT_EQ(linkNames(w.state().list), QStringList(4, QStringLiteral("粘贴网址")));
    EXPECT_EQ(w.state().list.item(4).url(), QStringLiteral("http://h/d.rar"));
    EXPECT_EQ(counters(w), (QStringList{"4", "0", "0"}));
    EXPECT_TRUE(watcher.messages.empty());
}
