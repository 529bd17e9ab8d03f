/*
 * Tests the text viewer by triggering its toolbar actions by object name and looking at the text
 * box, the clipboard, the saved file and the message boxes. A dialog opened by an action runs
 * inside the trigger call, so its handler must be set in watcher.onDialog beforehand, and the
 * handler has to close the dialog for the call to return. show() comes before anything that uses
 * the box, which is null until then. The long-text test also covers the time when the viewer has
 * its text but the box holds only part of it.
 */
#include "DialogWatcher.h"
#include "LocalServer.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "gui/common/WholeTitle.h"
#include "gui/viewer/FramesCode.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
class ViewerTest : public ::testing::Test {
protected:
    void show(const QString& text)
    {
        viewer.setText(text);
        viewer.show();
        box = viewer.findChild<QPlainTextEdit*>(QStringLiteral("RichTextBox1"));
        ASSERT_NE(box, nullptr);
    }
    void press(const QString& key)
    {
        auto* action = viewer.findChild<QAction*>(key);
        ASSERT_NE(action, nullptr) << key.toStdString();
        action->trigger();
    }
    // Answers the next input box with text, or cancels it when text is null.
    void typeIntoPrompt(const QString& text)
    {
        // The text is captured by value because the handler runs later, when the action opens the
        // prompt. Null and empty differ here: QString() cancels, while an empty but non-null
        // string would be accepted as input.
        watcher.onDialog = [text](QDialog* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->labelText(), QStringLiteral("输入查找字符串："));
            if (text.isNull()) {
                input->reject();
                return;
            }
            input->setTextValue(text);
            input->accept();
        };
    }
    std::pair<int, int> selection() const
    {
        // Positions count characters of the box's document, where a line break is one character
        // even if the text came with CR LF.
        const QTextCursor c = box->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }

    DialogWatcher watcher;
    FramesCode viewer;
    QPlainTextEdit* box = nullptr;
};
}  // namespace

TEST_F(ViewerTest, ToolbarHasTheFiveActionsWithTheirTips)
{
    show(QString());
    const QList<QAction*> actions = viewer.findChild<QToolBar*>(QStringLiteral("Toolbar1"))->actions();
    QStringList keys, tips;
    for (const QAction* a : actions) {
        keys << a->objectName();
        tips << a->toolTip();
    }
    EXPECT_EQ(keys, (QStringList{"保存", "查找", "查找下一个", "打印", "复制"}));
    EXPECT_EQ(tips, (QStringList{"保存", "查找", "查找下一个", "打印", "复制全部"}));
}

// The viewers are created inside blocks, each after the theme is set, so that every one looks up
// its icons under the theme being tested.
TEST(ViewerIconsTest, PrintAndCopyHaveIconsOnEveryDesktop)
{
    auto icon = [](const FramesCode& viewer, const char* key) {
        return viewer.findChild<QAction*>(QString::fromUtf8(key))->icon();
    };
    // A desktop whose theme has none of them: the program's own.
    const QString themeBefore = QIcon::themeName();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    // The folder is empty, so the theme name "bare" set below finds no icons at all.
    QTemporaryDir themes;
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("bare"));
    {
        FramesCode viewer;
        for (const char* key : {"打印", "复制"}) {
            EXPECT_FALSE(icon(viewer, key).isNull()) << key;
            // An icon object can exist and still draw nothing, so a picture is asked for as well.
            EXPECT_FALSE(icon(viewer, key).pixmap(16).isNull()) << key;
        }
    }
    // A theme with a print icon: the theme's comes first.
    const QString dir = themes.filePath(QStringLiteral("full/16x16/actions"));
    // The index file declares 16x16/actions as the theme's only folder, and the icon must lie
    // exactly there to be found.
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile index(themes.filePath(QStringLiteral("full/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=full\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QPixmap red(16, 16);
    // One plain colour lets a single pixel from the middle tell whose picture was drawn.
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + QStringLiteral("/document-print.png")));
    QIcon::setThemeName(QStringLiteral("full"));
    {
        FramesCode viewer;
        EXPECT_EQ(icon(viewer, "打印").name(), QStringLiteral("document-print"));
        EXPECT_EQ(icon(viewer, "打印").pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        EXPECT_FALSE(icon(viewer, "复制").isNull()) << "the program's own where the theme has none";
    }
    // Search paths and theme name belong to the whole application, so they are put back for the
    // tests that follow.
    QIcon::setThemeSearchPaths(pathsBefore);
    QIcon::setThemeName(themeBefore);
}

TEST_F(ViewerTest, TheFindBoxShowsItsWholeTitle)
{
    show(QStringLiteral("abc"));
    int width = 0;
    QString title;
    // The width is read while the prompt is open, and the rejection then lets press() return.
    watcher.onDialog = [&](QDialog* dialog) {
        title = dialog->windowTitle();
        width = dialog->width();
        dialog->reject();
    };
    press(QStringLiteral("查找"));
    EXPECT_EQ(title, QStringLiteral("Quorvex－Vantro外部下载"));
    EXPECT_GE(width, titleBarWidth(title));
}

// In "abc\r\nxABC" the line break takes position 3 and x position 4, so the second match is 5 to
// 8. In "aaaa" the search goes on from the end of the match 0 to 2, so the overlapping match 1 to
// 3 is never reported.
TEST_F(ViewerTest, FindStartsAtTheFirstCharacterAndFindNextRightAfterTheMatch)
{
    const struct {
        const char* text;
        const char* find;
        std::vector<std::pair<int, int>> matches;  // then "完毕！"
    } cases[] = {
        {"abc\r\nxABC", "abc", {{0, 3}, {5, 8}}},  // offset 0 counts; no match case
        {"aaaa", "aa", {{0, 2}, {2, 4}}},          // a match right after the current one
        {"xyz", "q", {}},
    };
    for (const auto& c : cases) {
        show(QString::fromUtf8(c.text));
        const QString wanted = QString::fromUtf8(c.find);
        typeIntoPrompt(wanted);
        press(QStringLiteral("查找"));
        // Each round checks the current match and then asks for the next one, so the press after
        // the last match is the one that brings the closing message. With no matches the loop is
        // skipped and the first search brings it.
        for (const auto& m : c.matches) {
            EXPECT_EQ(selection(), m) << c.text;
            press(QStringLiteral("查找下一个"));
        }
        const auto before = selection();
        ASSERT_EQ(watcher.texts().size(), 1) << c.text;
        EXPECT_EQ(watcher.texts().first(), QStringLiteral("查找字符串：") + wanted + QStringLiteral(" 完毕！"));
        EXPECT_EQ(watcher.messages.front().icon, QMessageBox::Information);
        EXPECT_EQ(selection(), before) << "the selection stays";
        watcher.messages.clear();
    }

    // A cancelled prompt searches for nothing.
    typeIntoPrompt(QString());
    press(QStringLiteral("查找"));
    // The closing message still appears, with nothing where the search text would stand.
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("查找字符串： 完毕！")});
}

TEST_F(ViewerTest, CopyTakesTheWholeTextEvenWithASelection)
{
    show(QStringLiteral("第一行\r\n第二行"));
    // Selects just the second character, which would be all that is copied if the action went by
    // the selection.
    QTextCursor c = box->textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    press(QStringLiteral("复制"));
    // The box keeps lines without their CR, so the copied text has a bare line feed between them.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第一行\n第二行"));
}

TEST_F(ViewerTest, SaveWritesTheTextWithCrLfAndTellsTheUser)
{
    show(QStringLiteral("分析网址：a\r\nHTTP/1.0 200 OK\r\n"));
    // The name is chosen without an extension, and the file is expected with ".txt" added.
    const QString chosen = test::homeDir() + QStringLiteral("/log");
    watcher.onDialog = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("*.txt")});
        files->selectFile(chosen);
        // QFileDialog makes accept() protected, while in QDialog it is public, hence the cast.
        static_cast<QDialog*>(files)->accept();
    };
    press(QStringLiteral("保存"));
    // The text already ended with a line break, and saving adds one more, so the file ends with
    // two CR LF pairs.
    EXPECT_EQ(test::readFile(chosen + QStringLiteral(".txt")),
              QStringLiteral("分析网址：a\r\nHTTP/1.0 200 OK\r\n\r\n").toUtf8());
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("已经保存为文本格式！")});

    // A file that cannot be written (its folder went while the dialog was open) is an error, not a success.
    watcher.messages.clear();
    const QString gone = test::homeDir() + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    watcher.onDialog = [&](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->selectFile(gone + QStringLiteral("/log.txt"));
            static_cast<QDialog*>(files)->accept();
            // The folder has to exist until the dialog has accepted the name and be gone before
            // the viewer writes. The handler runs between the two.
            QDir(gone).removeRecursively();
        }
    };
    press(QStringLiteral("保存"));
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    // Only the beginning is compared, since the reason after the line break comes from the system.
    EXPECT_TRUE(
        watcher.messages[0].text.startsWith(QStringLiteral("文本无法保存：") + gone + QStringLiteral("/log.txt\n")))
        << watcher.messages[0].text.toStdString();

    // A cancelled dialog writes nothing and says nothing.
    watcher.messages.clear();
    watcher.onDialog = [](QDialog* dialog) { dialog->reject(); };
    press(QStringLiteral("保存"));
    EXPECT_TRUE(watcher.messages.empty());
}

TEST_F(ViewerTest, PrintOffersTheSelectionWhenTextIsSelected)
{
    show(QStringLiteral("abc"));
    box->selectAll();
    // The expectations sit inside the handler and would pass unnoticed if no dialog opened; this
    // flag catches that.
    bool asked = false;
    watcher.onDialog = [&](QDialog* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        ASSERT_NE(print, nullptr);
        asked = true;
        EXPECT_TRUE(print->testOption(QAbstractPrintDialog::PrintSelection));
        EXPECT_FALSE(print->testOption(QAbstractPrintDialog::PrintPageRange));
        EXPECT_EQ(print->printer()->printRange(), QPrinter::Selection);
        // No page numbers to choose, whatever the platform's dialog offers once it shows.
        auto* pages = print->findChild<QRadioButton*>(QStringLiteral("printRange"));
        ASSERT_NE(pages, nullptr);
        EXPECT_FALSE(pages->isEnabled());
        print->reject();
    };
    press(QStringLiteral("打印"));
    EXPECT_TRUE(asked);
}

TEST_F(ViewerTest, ALongTextShowsAtOnceAndEveryActionSeesAllOfIt)
{
    QString text;
    // With the last line "end" the complete text has 100001 lines. That word occurs nowhere else,
    // so there is only one place where the search below can succeed.
    for (int i = 1; i <= 100000; ++i)
        text += QStringLiteral("%1  link %1  ->  http://example.com/files/%1.zip\r\n").arg(i);
    text += QStringLiteral("end");
    // The viewer and the box hand out text with bare line feeds, so the comparisons and the
    // expected positions use this form.
    const QString whole = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    show(text);
    EXPECT_LT(box->blockCount(), 100000) << "the window shows before the whole text is in";
    EXPECT_TRUE(box->isReadOnly()) << "no edit mixes with the lines still coming";
    // The viewer answers from the full text it was given, not from the part that has reached the
    // box.
    EXPECT_EQ(viewer.text(), whole);
    press(QStringLiteral("复制"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

    // Find searches the whole text, also the lines not yet shown.
    typeIntoPrompt(QStringLiteral("end"));
    // Searching first brings in the remaining lines, so the box is complete and editable
    // afterwards without any turn of the event loop.
    press(QStringLiteral("查找"));
    EXPECT_TRUE(watcher.messages.empty());
    EXPECT_EQ(selection(), std::make_pair(int(whole.size()) - 3, int(whole.size())));
    EXPECT_EQ(box->toPlainText(), whole);
    EXPECT_FALSE(box->isReadOnly());

    // Left to the event loop, the rest comes in by itself, and the text can be edited then.
    show(text);
    ASSERT_TRUE(viewer.isLoading());
    // Runs the event loop until loading ends, for at most 30 seconds.
    Wait(&viewer).stopWhen([&] { return !viewer.isLoading(); }).timeout(std::chrono::seconds(30)).exec();
    EXPECT_EQ(box->toPlainText(), whole);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_FALSE(box->document()->isUndoAvailable()) << "the parts are no steps to undo";
}

TEST(ViewerShowTest, CallersSetCaptionAndTextAndWaitForTheClose)
{
    DialogWatcher watcher;
    QString caption, text;
    // showText() makes its own viewer and returns only after it closes, so the test reaches it
    // through the handler and copies what it needs while it is open.
    watcher.onDialog = [&](QDialog* dialog) {
        auto* viewer = qobject_cast<FramesCode*>(dialog);
        ASSERT_NE(viewer, nullptr);
        caption = viewer->windowTitle();
        text = viewer->text();
        viewer->accept();
    };
    FramesCode::showText(nullptr, QStringLiteral("查看分析信息"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(caption, QStringLiteral("查看分析信息"));
    EXPECT_EQ(text, QStringLiteral("a\nb"));
}
