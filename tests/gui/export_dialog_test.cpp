/*
 * Opens the export dialog through the window's menu and works its controls from inside the modal
 * loop, because trigger() returns only once the dialog is closed. One watcher callback serves the
 * export dialog and the file dialogs and viewers its buttons open, which arrive nested while the
 * first call is still running. What those showed is collected in the fixture and checked
 * afterwards. A saved web page is also loaded into the browser engine, to see the names as a
 * browser reads them.
 */
#include "Control.h"
#include "DialogWatcher.h"
#include "Input.h"
#include "LocalServer.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "browser/BrowserEngine.h"
#include "core/base/Wait.h"
#include "gui/common/CommandContext.h"
#include "gui/common/BrowserModule.h"
#include "gui/export/SaveStyle2.h"
#include "gui/viewer/FramesCode.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace quorvex;
using test::control;
using test::DialogWatcher;

namespace {
// The window with three items, the first and the third checked.
class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DownloadList& list = window.state().list;
        // The names and addresses hold characters with a meaning in the output: angle brackets and
        // & for HTML, square brackets for UBB code. The unchecked item in the middle shows that
        // numbering follows the written lines, so list item 3 is written as 2.
        list.addMany({{"1", "中文名称<b>", "http://h/a.zip?x=1&y=2", "zip"},
                      {"2", "unchecked", "http://h/b.zip", "zip"},
                      {"3", "[第三]", "http://h/d/c.rm", "rm"}});
        list.setChecked(1, true);
        list.setChecked(3, true);
    }

    // Opens the dialog from the menu and lets the test work in it; file dialogs get `saveAs`.
    void withDialog(const std::function<void(SaveStyle2*)>& work)
    {
        // Proves that the callback got as far as the export dialog. Without it a menu entry that
        // opened nothing would pass, since the checks inside work would not run.
        bool shown = false;
        watcher.onDialog = [&](QDialog* dialog) {
            // Tested by type because the same callback is entered again for the dialogs that work
            // opens. The filters are noted before the dialog is closed either way.
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                fileFilters << files->nameFilters();
                // An empty path plays the user who cancels the file dialog.
                if (saveAs.isEmpty())
                    return files->reject();
                files->selectFile(saveAs);
                // accept() is protected in QFileDialog but public in QDialog; the call through the
                // base still reaches the file dialog's own version.
                return static_cast<QDialog*>(files)->accept();
            }
            if (auto* viewer = qobject_cast<FramesCode*>(dialog)) {
                // Copied before the viewer closes, since the test reads the texts after the export
                // dialog has gone.
                viewed << viewer->windowTitle() + QLatin1Char('|') + viewer->text();
                return viewer->reject();
            }
            auto* export_ = qobject_cast<SaveStyle2*>(dialog);
            // A dialog of another kind ends up here and fails the test.
            ASSERT_NE(export_, nullptr);
            shown = true;
            EXPECT_EQ(listOwner, &window.commandContext());
            work(export_);
            // Ends the modal loop, so that trigger() below can return.
            export_->reject();
        };
        window.findChild<QAction*>(QStringLiteral("menuExportList"))->trigger();
        EXPECT_TRUE(shown);
    }

    test::TestWindow window;
    DialogWatcher watcher;
    // Read anew at each file dialog, so work can change the path between two saves.
    QString saveAs;
    QStringList fileFilters;
    QStringList viewed;  // caption|text of each viewer shown
};

// The markup of a page as the browser reads it from disk.
QString loadInBrowser(const QString& path)
{
    // The result is the character set, a bar and the markup. It is empty when there is no engine
    // or the page gives no markup.
    browser::Engine* engine = browserEngine();
    EXPECT_NE(engine, nullptr);
    if (!engine)
        return {};
    std::unique_ptr<browser::Page> page = engine->makePage();
    Wait loaded(nullptr);
    browser::PageEvents events;
    // Set before load(), so that the end of loading cannot be missed. The success flag is ignored
    // here; a page that failed to load shows up in the callers' checks of the text.
    events.finished = [&](bool) { loaded.finish(); };
    page->setEvents(events);
    page->load(QUrl::fromLocalFile(path));
    EXPECT_EQ(loaded.timeout(std::chrono::seconds(30)).exec(), WaitEnd::Finished);
    std::optional<browser::Markup> markup;
    Wait read(nullptr);
    // The markup comes back through a callback as well, so a second wait holds the function, and
    // the locals the callback writes to, until it has arrived.
    page->readMarkup([&](std::optional<browser::Markup> m) {
        markup = std::move(m);
        read.finish();
    });
    EXPECT_EQ(read.timeout(std::chrono::seconds(30)).exec(), WaitEnd::Finished);
    return markup ? markup->characterSet + QLatin1Char('|') + markup->html : QString();
}
}  // namespace

TEST_F(ExportDialogTest, NothingCheckedIsRefused)
{
    window.state().list.setAllChecks(false);
    // No callback is set, so the recorded warning is the whole reaction to an empty choice.
    window.findChild<QAction*>(QStringLiteral("menuExportList"))->trigger();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("你选择的打勾项为零，没有必要输出清单！"));
}

TEST_F(ExportDialogTest, OptionsAndTheirDefaults)
{
    withDialog([](SaveStyle2* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("保存格式选择－Quorvex"));
        EXPECT_TRUE(d->isModal());
        // The number of checked items from SetUp, not the length of the list.
        EXPECT_EQ(control<QLabel>(d, "Label21")->text(), QStringLiteral("2"));
        const struct {
            const char* name;
            const char* text;
            bool on;
        } boxes[] = {
            {"Option1", "文本格式", true},  {"Check4", "编号", true},      {"Check1", "链接名称", true},
            {"Check8", "文件大小", false},  {"Check3", "连接符号", true},  {"Check2", "网址", true},
            {"Option2", "网页格式", false}, {"Check5", "编号", true},      {"Check6", "连接符号", false},
            {"Check7", "原文件名", false},  {"Check9", "文件大小", false},
        };
        // The boxes that are on in the text group give the line of the save test: number, name,
        // connector, address.
        for (const auto& b : boxes) {
            auto* button = control<QAbstractButton>(d, b.name);
            EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
            EXPECT_EQ(button->isChecked(), b.on) << b.name;
        }
        EXPECT_EQ(control<QLineEdit>(d, "Text1")->text(), QStringLiteral("  ->  "));
        EXPECT_EQ(control<QLineEdit>(d, "Text2")->text(), QStringLiteral("  ->  "));
        EXPECT_EQ(control<QLineEdit>(d, "Text3")->text(), QStringLiteral("Quorvex－链接保存"));
        const struct {
            const char* name;
            const char* text;
        } buttons[] = {
            {"Command1", "保存"}, {"Command3", "查看保存内容"}, {"Command4", "查看UBB代码"}, {"Command2", "取消"}};
        for (const auto& b : buttons)
            EXPECT_EQ(control<QPushButton>(d, b.name)->text(), QString::fromUtf8(b.text));
    });
}

TEST_F(ExportDialogTest, TouchingAGroupSelectsItsFormat)
{
    withDialog([](SaveStyle2* d) {
        auto* text = control<QRadioButton>(d, "Option1");
        auto* web = control<QRadioButton>(d, "Option2");
        // Each step: what is touched, and the format selected after it.
        const struct {
            std::function<void()> touch;
            QRadioButton* selected;
            const char* what;
        } steps[] = {
            {[&] { control<QCheckBox>(d, "Check9")->click(); }, web, "Check9"},
            {[&] { control<QCheckBox>(d, "Check8")->click(); }, text, "Check8"},
            {[&] { control<QCheckBox>(d, "Check5")->click(); }, web, "Check5"},
            {[&] { control<QLineEdit>(d, "Text1")->setText(QStringLiteral(" = ")); }, text, "Text1"},
            {[&] { control<QLineEdit>(d, "Text2")->setText(QStringLiteral(" : ")); }, text, "Text2 selects nothing"},
            {[&] { control<QLineEdit>(d, "Text3")->setText(QStringLiteral("标题")); }, web, "Text3"},
            {[&] { test::mouseClick(control<QFrame>(d, "Frame1"), Qt::LeftButton, QPoint(2, 2)); }, text,
             "the text group's frame"},
            {[&] { test::mouseClick(control<QWidget>(d, "Frame4"), Qt::LeftButton, QPoint(2, 2)); }, web,
             "the web group's example"},
            {[&] { control<QCheckBox>(d, "Check3")->click(); }, text, "Check3"},
        };
        // The order of the steps is part of the test. Apart from Text2, each one expects the other
        // format than the step before, starting from the text format, so a touch without effect
        // fails. Text2 comes while the text format is on and must leave it on.
        for (const auto& step : steps) {
            step.touch();
            EXPECT_TRUE(step.selected->isChecked()) << step.what;
            // Exactly one of the two formats is on after a step.
            EXPECT_NE(text->isChecked(), web->isChecked()) << step.what;
        }
        // The connectors typed in the steps show up in the example lines, Text1 in the text group
        // and Text2 in the web group. setText() emits textChanged but not textEdited, so the
        // dialog has to follow the former.
        EXPECT_EQ(control<QLabel>(d, "textConnector1")->text(), QStringLiteral(" = "));
        EXPECT_EQ(control<QLabel>(d, "webConnector2")->text(), QStringLiteral(" : "));
    });
}

TEST_F(ExportDialogTest, ALineKeepsANameOrAnAddressAndTheExamplesFollow)
{
    withDialog([](SaveStyle2* d) {
        auto* name = control<QCheckBox>(d, "Check1");
        auto* url = control<QCheckBox>(d, "Check2");
        // Both boxes start on. Address off leaves the name; name off brings the address back;
        // address off again brings the name back. At no point are both off.
        url->click();
        EXPECT_FALSE(url->isChecked());
        name->click();
        EXPECT_FALSE(name->isChecked());
        EXPECT_TRUE(url->isChecked()) << "turning the name off while the address is off turns the address on";
        url->click();
        EXPECT_TRUE(name->isChecked()) << "and the other way round";

        const struct {
            const char* option;
            const char* sample;
        } pairs[] = {{"Check4", "textNumber1"},    {"Check1", "textName2"},    {"Check8", "textSize1"},
                     {"Check3", "textConnector2"}, {"Check2", "textUrl1"},     {"Check5", "webNumber2"},
                     {"Check6", "webConnector1"},  {"Check7", "webFileName2"}, {"Check9", "webSize1"}};
        for (const auto& p : pairs) {
            auto* option = control<QCheckBox>(d, p.option);
            auto* sample = control<QLabel>(d, p.sample);
            // The label is compared before each click, so the second pass sees the effect of the
            // first click, and the second click puts the option back for the next pair.
            for (int flip = 0; flip < 2; ++flip) {
                // isVisibleTo() asks about the label's own state below the dialog, whether or not
                // the dialog itself is on screen.
                EXPECT_EQ(sample->isVisibleTo(d), option->isChecked()) << p.option;
                option->click();
            }
        }
        EXPECT_TRUE(control<QLabel>(d, "webName1")->isVisibleTo(d)) << "the web group's names always show";
    });
}

TEST_F(ExportDialogTest, SavesAndStaysOpen)
{
    saveAs = test::homeDir() + QStringLiteral("/清单");  // no extension: used as typed
    withDialog([&](SaveStyle2* d) {
        control<QPushButton>(d, "Command1")->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        EXPECT_EQ(QString::fromUtf8(test::readFile(saveAs)),
                  QStringLiteral("1  中文名称<b>  ->  http://h/a.zip?x=1&y=2\r\n2  [第三]  ->  http://h/d/c.rm\r\n"));

        saveAs += QStringLiteral(".htm");
        // A box of the web group, so the click also switches the format; Option2 need not be
        // pressed.
        control<QCheckBox>(d, "Check7")->click();
        control<QPushButton>(d, "Command1")->click();
        EXPECT_TRUE(d->isVisible());
    });
    // One filter list per save: the format selected at that moment decides the extension offered.
    EXPECT_EQ(fileFilters, (QStringList{"*.TXT", "*.htm"}));
    EXPECT_EQ(watcher.texts(),
              (QStringList{"网址清单已经按您的要求保存为文本格式！", "网址清单已经按您的要求保存为网页格式！"}));

    // A browser opening the page from disk reads the names as the list has them.
    const QString read = loadInBrowser(saveAs);
    EXPECT_TRUE(read.startsWith(QStringLiteral("UTF-8|"))) << read.left(100).toStdString();
    // The tag in the name must arrive as text, not as bold type. Case is ignored because the file
    // is written with upper-case tags, while the browser gives back markup of its own making.
    EXPECT_TRUE(read.contains(QStringLiteral(">中文名称&lt;b&gt;</a>"), Qt::CaseInsensitive)) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral(">[第三]</a>"), Qt::CaseInsensitive));
    // Comes from the file name box switched on above; the name is the last part of the address.
    EXPECT_TRUE(read.contains(QStringLiteral("文件名：c.rm")));
    EXPECT_TRUE(read.contains(QStringLiteral("<title>Quorvex－链接保存</title>")));
}

TEST_F(ExportDialogTest, AFailedSaveSaysSo)
{
    // The folder does not exist, so the file cannot be created.
    saveAs = test::homeDir() + QStringLiteral("/missing/list.txt");
    withDialog([&](SaveStyle2* d) {
        control<QPushButton>(d, "Command1")->click();
        EXPECT_TRUE(d->isVisible());
    });
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    const QString text = watcher.messages[0].text;
    // The message names the path and then breaks the line, so the check stops before the reason.
    EXPECT_TRUE(text.startsWith(QStringLiteral("网址清单无法保存：")) &&
                text.contains(QStringLiteral("/missing/list.txt\n")))
        << text.toStdString();

    saveAs.clear();  // a cancelled file dialog: nothing happens
    withDialog([&](SaveStyle2* d) { control<QPushButton>(d, "Command1")->click(); });
    // Still the one message from the failed save: cancelling reports neither success nor error.
    EXPECT_EQ(watcher.messages.size(), 1u);
}

TEST_F(ExportDialogTest, ViewsShowWhatWouldBeSavedAndTheUbbCode)
{
    withDialog([&](SaveStyle2* d) {
        control<QPushButton>(d, "Command3")->click();
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open after a view";
        // This press selects the web format by itself, so the third view, opened with the same
        // button as the first, shows HTML instead of text.
        control<QPushButton>(d, "Command4")->click();
        EXPECT_TRUE(control<QRadioButton>(d, "Option2")->isChecked()) << "UBB code is the web format's";
        control<QPushButton>(d, "Command3")->click();
    });
    ASSERT_EQ(viewed.size(), 3);
    // The viewer's text starts with an empty line and has plain line feeds, where the saved file
    // has CR LF.
    EXPECT_EQ(viewed[0], QStringLiteral("导出清单内容－Quorvex|\n1  中文名称<b>  ->  http://h/a.zip?x=1&y=2\n"
                                        "2  [第三]  ->  http://h/d/c.rm"));
    EXPECT_TRUE(viewed[1].startsWith(QStringLiteral("UBB代码－Quorvex|[url=http://www.quorvex.example/]Quorvex[/url]")))
        << viewed[1].toStdString();
    // Square brackets mark tags in UBB code, so those in the name are replaced. The HTML view
    // below keeps them.
    EXPECT_TRUE(viewed[1].contains(QStringLiteral("\n2   [url=http://h/d/c.rm]〖第三〗[/url]   \n")));
    EXPECT_TRUE(viewed[2].startsWith(QStringLiteral("导出清单内容－Quorvex|<meta charset=")));
    EXPECT_TRUE(viewed[2].contains(QStringLiteral("\n2   <A href=\"http://h/d/c.rm\" target=_blank>[第三]</A>  <br>")));
}
