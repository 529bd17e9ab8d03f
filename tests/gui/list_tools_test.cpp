/*
 * Drives the download list's tools through a real window. A test fills the list, triggers a menu
 * entry or button, works the dialog from a DialogWatcher callback while it runs modally, and then
 * checks the list, the counter labels, the saved settings and the messages shown. The callback has
 * to be in place before the action is triggered, because control comes back to the test only after
 * the dialog has ended. List positions count from 1 throughout. The clipboard belongs to the whole
 * application, so the link generator tests set or clear it before they open a dialog that takes
 * its prefix from there.
 */
#include "DialogWatcher.h"
#include "Input.h"
#include "ListTexts.h"
#include "QtPrint.h"
#include "TestWindow.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/common/WholeTitle.h"
#include "gui/list/DownloadListView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
// Only name and url have to be given; the defaults make an unchecked row without type or state.
// The members are filled by position, so a checked row without a type still has to write "" for
// it. Texts are read as UTF-8, which the Chinese names and states need.
struct Row {
    const char* name;
    const char* url;
    const char* type = "";
    bool checked = false;
    const char* state = "";
};

// Appends to what the list already holds and clears nothing, so a test that wants fresh rows has
// to call clear() first.
void fill(DownLoadWebFiles& w, std::initializer_list<Row> rows)
{
    DownloadList& list = w.state().list;
    for (const Row& r : rows) {
        const QString url = QString::fromUtf8(r.url);
        const QString name = QString::fromUtf8(r.name);
        // The index comes from the list and not from the position in rows, so the check mark and
        // the state reach the right item when the list was not empty: after one pasted link, the
        // first row filled here is item 2.
        const int i = list.add(url + name, name, url, QString::fromUtf8(r.type));
        list.setChecked(i, r.checked);
        list.setSubItem(i, StateColumn, QString::fromUtf8(r.state));
    }
    // The rows went in behind the window's back, so it is told once, after the last of them.
    w.数据显示();
}

// Total, checked and selected, in that order: four items with none checked and two selected read
// "4", "0", "2". They are taken from the labels and not from the list, so a command that changes
// the list but forgets the window fails the test.
QStringList counters(const DownLoadWebFiles& w)
{
    return {w.controls().Label1->text(), w.controls().Label23->text(), w.controls().Label24->text()};
}

// Column 0 is the link name. Without keep the names of the whole list come back in list order;
// keep is a plain function pointer, so a lambda with captures does not fit.
QStringList names(const DownloadList& list, bool (*keep)(const DownloadItem&) = nullptr)
{
    return test::columnTexts(list, 0, keep);
}

// Finds nothing if the name exists but belongs to another widget class than T. The name is
// reported here because callers use the pointer at once, and the report then tells which widget
// was wanted.
template <typename T> T* child(QDialog* dialog, const char* name)
{
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The button's handlers run before this returns, including a message box they open, so the next
// line of a test can check the result. A disabled button ignores the call.
void click(QDialog* dialog, const char* button)
{
    child<QPushButton>(dialog, button)->click();
}

// Replaces the whole text. setText emits textChanged but not textEdited, so a dialog that reacts
// to input in these tests has to listen to the former; it also works on a disabled box.
void type(QDialog* dialog, const char* box, const QString& text)
{
    child<QLineEdit>(dialog, box)->setText(text);
}

// Returns only when the dialog opened by the entry has ended, so what a test does with that dialog
// belongs in the watcher's callback.
void trigger(DownLoadWebFiles& w, const char* entry)
{
    w.findChild<QAction*>(QString::fromLatin1(entry))->trigger();
}

// Opens a dialog through the window and lets body work with it while it runs modally; the
// dialog's name is checked, and it is closed afterwards if body left it open.
void withDialog(DialogWatcher& watcher, const char* name, const std::function<void()>& open,
                const std::function<void(QDialog*)>& body)
{
    // Without this flag a dialog that did not open would skip the checks in body and the test
    // would pass.
    bool shown = false;
    // An ASSERT that fails in body leaves body alone, not the test: the code after withDialog
    // still runs.
    watcher.onDialog = [&](QDialog* dialog) {
        shown = true;
        EXPECT_EQ(dialog->objectName(), QString::fromLatin1(name));
        body(dialog);
    };
    open();
    // The handler refers to shown and body, which end with this call, so it must not stay behind
    // for a later dialog.
    watcher.onDialog = nullptr;
    EXPECT_TRUE(shown) << name << " was not shown";
}
}  // namespace

TEST(ListToolsTest, CheckByConditionKeepsItsConditionAndClosesAsChosen)
{
    DialogWatcher watcher;
    test::TestWindow w;
    // The types differ in case only for a and b, and c starts checked, so the test sees both the
    // merging of types and what happens to an existing check mark.
    fill(w, {{"a", "http://h/a.htm", "htm", false, "无法下载"},
             {"b", "http://h/b.HTM", "HTM", false, "已经下载"},
             {"c", "http://h/c.jpg", "jpg", true, "无法下载"}});
    auto open = [&] { w.controls().Command10->click(); };

    withDialog(watcher, "MakeCheck", open, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("指定打勾的条件"));
        QListWidget* types = child<QListWidget>(d, "List1");
        // Three items but two types: "HTM" is folded into "htm", the spelling met first.
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->item(0)->text(), QStringLiteral("htm"));
        EXPECT_EQ(types->item(1)->text(), QStringLiteral("jpg"));
        EXPECT_TRUE(child<QCheckBox>(d, "Check1")->isChecked()) << "closing after an operation is the default";

        child<QCheckBox>(d, "Check1")->click();
        EXPECT_EQ(settings::read(keys::checkCloseDialog), QStringLiteral("0")) << "saved at once";
        QComboBox* states = child<QComboBox>(d, "Combo2");
        states->setCurrentIndex(states->findText(itemtexts::stateFailed));
        // Setting the index from code does not emit activated, which Qt sends for a choice by the
        // user, so it is sent by hand to make the dialog pick the matching condition.
        emit states->activated(states->currentIndex());
        EXPECT_TRUE(child<QRadioButton>(d, "Option5")->isChecked());
        click(d, "Command1");
        EXPECT_TRUE(d->isVisible()) << "stays open when not asked to close";
        EXPECT_TRUE(child<QLabel>(d, "Label6")->isVisible());
        EXPECT_EQ(child<QLabel>(d, "Label6")->text(), QStringLiteral("OK!"));
        // Items a and c have the failed state, so two are checked. This is read while the dialog
        // is still open, so the window may not wait for its end to refresh.
        EXPECT_EQ(counters(w), (QStringList{"3", "2", "0"})) << "the counters follow at once";

        // Touching another input selects its condition and takes the stale "OK!" away.
        QLineEdit* text1 = child<QLineEdit>(d, "Text1");
        // A real mouse press, because setting the text would not show that merely touching the box
        // is enough.
        test::mouseClick(text1, Qt::LeftButton, text1->rect().center());
        EXPECT_TRUE(child<QRadioButton>(d, "Option1")->isChecked());
        EXPECT_FALSE(child<QLabel>(d, "Label6")->isVisible());
        d->reject();
    });
    EXPECT_EQ(names(w.state().list, test::isChecked), (QStringList{"a", "c"}));
    // Option1 was selected when the dialog closed, yet Option5 is saved: the condition last
    // carried out is remembered, not the one last touched.
    EXPECT_EQ(settings::read(keys::checkOption), QStringLiteral("Option5"));
    EXPECT_EQ(settings::read(keys::checkText), itemtexts::stateFailed);

    withDialog(watcher, "MakeCheck", open, [&](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, "Option5")->isChecked()) << "the last condition comes back";
        EXPECT_EQ(child<QComboBox>(d, "Combo2")->currentText(), itemtexts::stateFailed);
        EXPECT_FALSE(child<QCheckBox>(d, "Check1")->isChecked());
        // The box came back unchecked from the saved "0", so one click turns closing on again.
        child<QCheckBox>(d, "Check1")->click();
        type(d, "Text3", QStringLiteral(" HTM "));
        child<QRadioButton>(d, "Option3")->click();
        // Before this a and c are checked. The condition " HTM " matches the type "htm" of a
        // despite its case and blanks, and a loses its mark, while c with "jpg" keeps its own.
        // Matching therefore trims the text, though the setting keeps it as typed.
        click(d, "Command3");
        EXPECT_FALSE(d->isVisible()) << "closes after the operation when asked to";
    });
    EXPECT_EQ(names(w.state().list, test::isChecked), (QStringList{"c"}));
    EXPECT_EQ(settings::read(keys::checkText), QStringLiteral(" HTM ")) << "kept untrimmed";
    EXPECT_EQ(counters(w), (QStringList{"3", "1", "0"}));
}

TEST(ListToolsTest, CheckByConditionOnAnEmptyListShowsTheDesignState)
{
    // Written before the dialog opens, so there is a stored condition that the empty list must
    // neither show nor overwrite.
    settings::write(keys::checkOption, QStringLiteral("Option2"));
    settings::write(keys::checkText, QStringLiteral("zip"));
    DialogWatcher watcher;
    test::TestWindow w;
    withDialog(
        watcher, "MakeCheck", [&] { w.controls().Command10->click(); },
        [&](QDialog* d) {
            EXPECT_TRUE(child<QRadioButton>(d, "Option1")->isChecked());
            EXPECT_TRUE(child<QLineEdit>(d, "Text2")->text().isEmpty());
            EXPECT_FALSE(child<QCheckBox>(d, "Check1")->isChecked());
            // With no items there is nothing to check, but the operation still runs and reports
            // its "OK!". The settings read after the dialog show that this run leaves the stored
            // condition alone.
            click(d, "Command1");
            EXPECT_TRUE(child<QLabel>(d, "Label6")->isVisible());
            d->reject();
        });
    EXPECT_EQ(settings::read(keys::checkOption), QStringLiteral("Option2")) << "nothing is saved";
    EXPECT_EQ(settings::read(keys::checkText), QStringLiteral("zip"));
}

TEST(ListToolsTest, GeneratorOneAddsItsRangeAndAsksBeforeAHugeOne)
{
    // A clipboard text that looks like an address prefix becomes the generator's prefix, so it has
    // to be there before the dialog opens.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://h/img/"));
    DialogWatcher watcher;
    test::TestWindow w;
    auto open = [&] { trigger(w, "menuBatchOne"); };

    withDialog(watcher, "MakeLinks", open, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("定制链接-1"));
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("http://h/img/"));
        EXPECT_EQ(child<QLabel>(d, "Label2")->text(), QStringLiteral("http://h/img/"));
        // Zero, a negative step, an empty box and a letter are each put back to 1 as soon as they
        // are entered, so no step reaches the counting loop that would stand still or run
        // backwards.
        for (const char* typed : {"0", "-3", "", "x"}) {
            type(d, "Text6", QString::fromLatin1(typed));
            EXPECT_EQ(child<QLineEdit>(d, "Text6")->text(), QStringLiteral("1")) << typed;
        }
        type(d, "Text6", QStringLiteral("3"));
        // The leading zero sets the width of the numbers. Counting from 1 to 10 in steps of 3
        // gives 1, 4, 7 and 10, which are written as 001, 004, 007 and 010 in both names and
        // addresses.
        type(d, "Text4", QStringLiteral("010"));
        type(d, "Text3", QStringLiteral(".jpg"));
        type(d, "Text5", QStringLiteral("图"));
        child<QCheckBox>(d, "Check1")->click();
        click(d, "Command1");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(names(w.state().list), (QStringList{"图001", "图004", "图007", "图010"}));
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h/img/001.jpg"));
    // The type is derived from the finished address, whose ending came from the suffix box.
    EXPECT_EQ(w.state().list.item(1).fileType(), QStringLiteral("jpg"));
    EXPECT_EQ(counters(w), (QStringList{"4", "0", "0"}));

    // This text starts like an address but is over 3000 characters long, so it is not taken and
    // the built-in prefix appears instead.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://h/") + QString(3000, u'x'));
    withDialog(watcher, "MakeLinks", open, [&](QDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("http://www.")) << "a page is no prefix";
        // The dialog opens with its defaults again: from 1 in steps of 1, so the end number is
        // also the number of links.
        type(d, "Text4", QStringLiteral("2000000"));
        // The answer has to be set before the click, because the question is asked and answered
        // inside it.
        watcher.answer(QMessageBox::No);
        click(d, "Command1");
        ASSERT_EQ(watcher.messages.size(), 1u);
        EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Question);
        EXPECT_EQ(watcher.messages[0].text,
                  QStringLiteral("这个范围将在下载列表中加入 2000000 个链接，确定要加入吗？"));
        EXPECT_TRUE(d->isVisible()) << "the range can be changed";
        click(d, "Command2");
    });
    // The four links of the first run are still there and the declined range added none.
    EXPECT_EQ(w.state().list.count(), 4);
}

TEST(ListToolsTest, GeneratorTwoCountsBothNumbersAndRefusesWhatDoesNotFit)
{
    // Cleared so that the dialog shows its own sample prefix, which is checked below.
    QGuiApplication::clipboard()->clear();
    DialogWatcher watcher;
    test::TestWindow w;
    withDialog(
        watcher, "MakeLinks2", [&] { trigger(w, "menuBatchTwo"); },
        [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("定制链接-2"));
            EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("http://www.xxx.com/xxx.asp?ID="));
            type(d, "Text1", QStringLiteral("http://h/p?a="));
            // Text7 is the end of the first number and Text4 the end of the second; both start at
            // 1.
            type(d, "Text7", QStringLiteral("2"));
            // 40000 is above 32767, the largest 16-bit signed value. Cut down to 16 bits it would
            // become -25536, so it has to be refused before it is converted.
            type(d, "Text4", QStringLiteral("40000"));
            click(d, "Command1");
            ASSERT_EQ(watcher.messages.size(), 1u);
            EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
            EXPECT_EQ(watcher.messages[0].text,
                      QStringLiteral("第二个数字的“到：”框只能填入-32768到32767之间的数字！"));
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "Text4")) << "the box told of gets the focus";
            EXPECT_EQ(w.state().list.count(), 0) << "nothing wrapped, nothing added";

            // Both counters over their whole width make more links than the list can hold.
            type(d, "Text7", QStringLiteral("32767"));
            type(d, "Text4", QStringLiteral("32767"));
            click(d, "Command1");
            ASSERT_EQ(watcher.messages.size(), 2u);
            EXPECT_EQ(watcher.messages[1].icon, QMessageBox::Critical);
            // The start and the end of the message are compared separately because the number
            // between them depends on how many links the list can still take.
            EXPECT_TRUE(watcher.messages[1].text.startsWith(
                QStringLiteral("这个范围有 1073676289 个链接，下载列表最多还能加入 ")))
                << watcher.messages[1].text.toStdString();
            EXPECT_TRUE(watcher.messages[1].text.endsWith(
                QStringLiteral(" 个这样的链接，请改小第一个数字的“到：”框中的数字！")))
                << watcher.messages[1].text.toStdString();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(w.state().list.count(), 0);
            type(d, "Text7", QStringLiteral("2"));

            // Two first numbers by three second ones make six links. The second number runs
            // faster, so P1-1, P1-2 and P1-3 come before P2-1.
            type(d, "Text4", QStringLiteral("3"));
            type(d, "Text5", QStringLiteral("P"));
            click(d, "Command1");
            EXPECT_FALSE(d->isVisible());
        });
    EXPECT_EQ(names(w.state().list), (QStringList{"P1-1", "P1-2", "P1-3", "P2-1", "P2-2", "P2-3"}));
    // The "&xxx=" and the closing "xxx" come from boxes this test left at their sample texts; only
    // the prefix before the first number was typed.
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h/p?a=1&xxx=1xxx"));
    EXPECT_EQ(w.state().list.item(1).fileType(), QString());
    EXPECT_EQ(counters(w), (QStringList{"6", "0", "0"}));
}

TEST(ListToolsTest, GeneratorOneNamesTheBoxOfANumberItCannotTake)
{
    QGuiApplication::clipboard()->clear();
    DialogWatcher watcher;
    test::TestWindow w;
    // Each entry puts one bad number into one box: no number, nothing at all, or more than 32 bits
    // can hold. The message has to name that very box, and the focus has to go there.
    const struct {
        const char* box;
        const char* typed;
        QString message;
    } cases[] = {
        {"Text2", "abc", QStringLiteral("“从：”框只能填入-2147483648到2147483647之间的数字！")},
        {"Text2", "", QStringLiteral("“从：”框只能填入-2147483648到2147483647之间的数字！")},
        {"Text4", "99999999999", QStringLiteral("“到：”框只能填入-2147483648到2147483647之间的数字！")},
    };
    for (const auto& c : cases) {
        // The messages are compared as a whole list below, so those of the previous case must be
        // gone.
        watcher.messages.clear();
        withDialog(
            watcher, "MakeLinks", [&] { trigger(w, "menuBatchOne"); },
            [&](QDialog* d) {
                type(d, c.box, QString::fromUtf8(c.typed));
                click(d, "Command1");
                EXPECT_EQ(watcher.texts(), QStringList{c.message}) << c.typed;
                ASSERT_EQ(watcher.messages.size(), 1u);
                EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
                EXPECT_TRUE(d->isVisible()) << "the number can be mended";
                EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, c.box));
                click(d, "Command2");
            });
        EXPECT_EQ(w.state().list.count(), 0) << c.typed;
    }

    // A range far beyond what the list can hold is refused before anything is made.
    watcher.messages.clear();
    withDialog(
        watcher, "MakeLinks", [&] { trigger(w, "menuBatchOne"); },
        [&](QDialog* d) {
            // This fits a 32-bit number, so it passes the check of the box and is stopped by the
            // room left in the list. It is an error and not the question asked for 2000000 links,
            // since agreeing could not help.
            type(d, "Text4", QStringLiteral("2000000000"));
            click(d, "Command1");
            ASSERT_EQ(watcher.messages.size(), 1u);
            EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
            EXPECT_TRUE(watcher.messages[0].text.startsWith(
                QStringLiteral("这个范围有 2000000000 个链接，下载列表最多还能加入 ")))
                << watcher.messages[0].text.toStdString();
            EXPECT_TRUE(watcher.messages[0].text.endsWith(QStringLiteral(" 个这样的链接，请改小“到：”框中的数字！")))
                << watcher.messages[0].text.toStdString();
            EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "Text4"));
            click(d, "Command2");
        });
    EXPECT_EQ(w.state().list.count(), 0);
}

TEST(ListToolsTest, ALongRangeShowsItsProgressAndCanBeCancelled)
{
    QGuiApplication::clipboard()->clear();
    DialogWatcher watcher;
    test::TestWindow w;
    // One handler for the generator and for the progress window that opens over it.
    enum class AtProgress { Watch, Cancel } atProgress = AtProgress::Watch;
    int progressShown = 0;
    bool generatorOpenAfterwards = false;
    // Set directly and not through withDialog, which expects a single dialog name: here the
    // progress window opens while the generator's own callback is still running its click.
    watcher.onDialog = [&](QDialog* d) {
        // Told apart by class, before the name check below, which holds for the generator only.
        if (auto* progress = qobject_cast<QProgressDialog*>(d)) {
            ++progressShown;
            EXPECT_EQ(progress->labelText(), QStringLiteral("正在加入链接……"));
            EXPECT_EQ(progress->windowTitle(), QStringLiteral("定制链接-1"));
            EXPECT_EQ(progress->maximum(), 300000);
            // Value and count both lie strictly inside the range, so the window appears after some
            // links have gone in and before the last one.
            EXPECT_LT(progress->value(), 300000) << "shown while the links go in";
            EXPECT_GT(w.state().list.count(), 0);
            EXPECT_LT(w.state().list.count(), 300000);
            // Called from inside the progress window's own update: waiting here would hold the
            // links back, so a watched window is only looked at; closing it cancels nothing.
            if (atProgress == AtProgress::Cancel)
                progress->findChild<QPushButton*>()->click();
            return;
        }
        EXPECT_EQ(d->objectName(), QStringLiteral("MakeLinks"));
        type(d, "Text4", QStringLiteral("300000"));
        // The whole run happens inside this click, and the handler is entered a second time for
        // the progress window before it returns.
        click(d, "Command1");
        // Read straight after the click, since the generator may be closed by hand just below: it
        // is closed after a full run and still open after a cancelled one.
        generatorOpenAfterwards = d->isVisible();
        if (d->isVisible())
            click(d, "Command2");
    };
    trigger(w, "menuBatchOne");
    EXPECT_EQ(progressShown, 1);
    EXPECT_TRUE(watcher.messages.empty()) << "no question under a million";
    EXPECT_FALSE(generatorOpenAfterwards);
    ASSERT_EQ(w.state().list.count(), 300000);
    EXPECT_EQ(w.state().list.item(300000).linkName, QStringLiteral("300000"));
    EXPECT_EQ(counters(w), (QStringList{"300000", "0", "0"}));

    // Cancelled, the links made so far stay and the generator stays open; the same range again
    // adds only what is missing.
    w.state().list.clear();
    atProgress = AtProgress::Cancel;
    trigger(w, "menuBatchOne");
    EXPECT_EQ(progressShown, 2);
    EXPECT_TRUE(generatorOpenAfterwards);
    const int kept = w.state().list.count();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 300000);
    // The last link kept carries its own position as its name, so there is no gap before the point
    // of cancelling.
    EXPECT_EQ(w.state().list.item(kept).linkName, QString::number(kept)) << "in counting order";
    atProgress = AtProgress::Watch;
    trigger(w, "menuBatchOne");
    // The links kept from the cancelled run are counted again and skipped; otherwise the list
    // would hold 300000 plus kept.
    EXPECT_EQ(w.state().list.count(), 300000);
    // The handler refers to locals declared after the watcher, which end before it does.
    watcher.onDialog = nullptr;
}

TEST(ListToolsTest, DialogsFitTheirTextsAndTitles)
{
    QGuiApplication::clipboard()->clear();
    DialogWatcher watcher;
    test::TestWindow w;
    // One checked row, because the file type entry shows an error instead of its dialog when
    // nothing is checked.
    fill(w, {{"a", "http://h/a", "", true}});
    const char* entries[][2] = {{"menuFindByName", "Find"},      {"menuTrimNames", "RepareLinkName"},
                                {"menuBatchOne", "MakeLinks"},   {"menuBatchTwo", "MakeLinks2"},
                                {"menuUrlRepair", "AddressRep"}, {"menuChangeFileType", "ChangFileType"},
                                {"menuExportList", "SaveStyle2"}};
    for (const auto& [entry, name] : entries) {
        withDialog(
            watcher, name, [&] { trigger(w, entry); },
            [&](QDialog* d) {
                EXPECT_GE(d->width(), titleBarWidth(d->windowTitle())) << name << " shows its whole title";
                if (d->objectName() == QLatin1String("Find")) {
                    EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "Text1")) << "typing goes into the text to find";
                } else if (d->objectName() == QLatin1String("MakeLinks2")) {
                    // The prefix box shows its sample without scrolling it: with the cursor at
                    // the end, the text still starts at the box's left edge.
                    QLineEdit* prefix = child<QLineEdit>(d, "Text1");
                    // Moves the cursor to the end without selecting. If the box were too narrow,
                    // it would scroll and the cursor would stand left of the text's full width,
                    // which is what the comparison finds.
                    prefix->end(false);
                    prefix->grab();  // a paint scrolls the text to show the cursor
                    EXPECT_GE(prefix->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                              prefix->fontMetrics().horizontalAdvance(prefix->text()));
                }
                d->reject();
            });
    }

    // With a large desktop font too, the prefix box shows its sample whole.
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSize(16);
    // Set before the dialog opens, so that its layout is worked out with the large font. The font
    // belongs to the application and is put back afterwards for the tests that follow.
    QApplication::setFont(large);
    withDialog(
        watcher, "MakeLinks2", [&] { trigger(w, "menuBatchTwo"); },
        [&](QDialog* d) {
            QLineEdit* prefix = child<QLineEdit>(d, "Text1");
            prefix->end(false);
            prefix->grab();  // a paint scrolls the text to show the cursor
            EXPECT_GE(prefix->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                      prefix->fontMetrics().horizontalAdvance(prefix->text()));
            d->reject();
        });
    QApplication::setFont(font);

    // Message boxes too.
    watcher.messages.clear();
    withDialog(
        watcher, "Find", [&] { trigger(w, "menuFindByName"); },
        [&](QDialog* d) {
            // A text no item contains, used only to bring up a message box whose width can be
            // measured.
            type(d, "Text1", QStringLiteral("zzz"));
            click(d, "Command1");
            d->reject();
        });
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].title, QStringLiteral("Quorvex－Vantro外部下载"));
    EXPECT_GE(watcher.messages[0].width, titleBarWidth(watcher.messages[0].title));
}

TEST(ListToolsTest, FindSelectsAndClosesOrSaysNothingMatched)
{
    DialogWatcher watcher;
    test::TestWindow w;
    fill(w, {{"x", "http://h/x"}, {"ABC", "http://h/1"}, {"abcd", "http://h/2"}, {"abc", "http://h/3"}});
    // Selects a row no search here matches, so it shows whether a search drops the earlier
    // selection.
    w.state().list.setSelected(1, true);
    auto open = [&] { trigger(w, "menuFindByName"); };

    withDialog(watcher, "Find", open, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("查找－Quorvex"));
        type(d, "Text2", QStringLiteral("abc"));  // the box of the target not chosen
        click(d, "Command1");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(watcher.messages.empty()) << "an empty search text does nothing";

        type(d, "Text1", QStringLiteral("zzz"));
        click(d, "Command1");
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("没有您要查找的内容！")});
        EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Information);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(child<QPushButton>(d, "Command1")->isEnabled());
        // A search clears the selection even when it finds nothing.
        EXPECT_TRUE(names(w.state().list, test::isSelected).isEmpty()) << "the earlier selection is gone";

        type(d, "Text1", QStringLiteral("abc"));
        // This option wants the whole name to be equal, ignoring case: "ABC" and "abc" match and
        // "abcd" does not, though it contains the text.
        child<QRadioButton>(d, "Option5")->click();
        click(d, "Command1");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(names(w.state().list, test::isSelected), (QStringList{"ABC", "abc"}));
    // The first match becomes the current item; "ABC" stands at position 2, after "x".
    EXPECT_EQ(w.state().list.currentIndex(), 2);
    EXPECT_EQ(counters(w), (QStringList{"4", "0", "2"}));
    const QModelIndexList shown = w.controls().ListView1->selectionModel()->selectedRows();
    EXPECT_EQ(shown.size(), 2) << "the view shows the selection";
}

TEST(ListToolsTest, RemovalCommandsAreOneChangeOfTheView)
{
    DialogWatcher watcher;
    test::TestWindow w;
    fill(w, {{"A", "http://h/a", "", true}, {"B", "http://h/b"}, {"C", "http://h/c", "", true}, {"D", "http://h/d"}});
    QAbstractItemModel* model = w.controls().ListView1->model();
    int resets = 0;
    int removals = 0;
    QObject counting;  // the connections end with the counters
    // Connected after the rows were filled in, so only the signals of the removal are counted.
    QObject::connect(model, &QAbstractItemModel::modelReset, &counting, [&resets] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &counting, [&removals] { ++removals; });

    trigger(w, "menuRemoveUnchecked");
    EXPECT_EQ(names(w.state().list), (QStringList{"A", "C"}));
    EXPECT_EQ(counters(w), (QStringList{"2", "2", "0"}));
    // One reset for the whole command keeps the view from updating for each row, which matters
    // with lists of hundreds of thousands of links.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(removals, 0) << "no signal per row";

    // A and C checked, B and C selected.
    const struct {
        const char* entry;
        QStringList left;
    } cases[] = {
        {"menuRemoveSelected", {"A", "D"}},
        {"menuRemoveUnselected", {"B", "C"}},
        {"menuRemoveChecked", {"B", "D"}},
    };
    for (const auto& c : cases) {
        // Every case needs the same four rows, and fill would otherwise add them to what the last
        // case left.
        w.state().list.clear();
        fill(w,
             {{"A", "http://h/a", "", true}, {"B", "http://h/b"}, {"C", "http://h/c", "", true}, {"D", "http://h/d"}});
        // Positions 2 to 3, both included, are B and C.
        w.state().list.setSelectedRange(2, 3, true);
        trigger(w, c.entry);
        EXPECT_EQ(names(w.state().list), c.left) << c.entry;
        // Each case removes two of the four items, so the one expected total serves them all.
        EXPECT_EQ(w.controls().Label1->text(), QStringLiteral("2")) << c.entry;
    }

    trigger(w, "menuRemoveAll");
    EXPECT_EQ(w.state().list.count(), 0);
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"}));
    EXPECT_TRUE(watcher.messages.empty()) << "no question, no message";
}

TEST(ListToolsTest, DuplicateRemovalTellsItsEnd)
{
    DialogWatcher watcher;
    test::TestWindow w;
    trigger(w, "menuRemoveDuplicates");
    EXPECT_TRUE(watcher.messages.empty()) << "nothing to do on an empty list";

    // The first two differ in the case of the address and in a blank after the name, and count as
    // the same; the third has the same name but another address and stays.
    fill(w, {{"粘贴网址", "http://h/a"}, {"粘贴网址 ", "HTTP://H/A"}, {"粘贴网址", "http://h/b"}});
    trigger(w, "menuRemoveDuplicates");
    EXPECT_EQ(w.state().list.count(), 2);
    EXPECT_EQ(counters(w), (QStringList{"2", "0", "0"}));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("清除重复项完毕！")});
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Information);
    // The end is told twice, in a message and in the window's title.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("清除重复项完毕！"));
}

TEST(ListToolsTest, RemovalByNameLengthWantsANumber)
{
    DialogWatcher watcher;
    test::TestWindow w;
    // Names of one, three and four characters. The length is counted in characters: in UTF-8 bytes
    // the second name would be nine long and survive the limit of 3.
    fill(w, {{"一", "http://h/1"}, {"一二三", "http://h/3"}, {"一二三四", "http://h/4"}});
    withDialog(
        watcher, "DelShuzi", [&] { trigger(w, "menuRemoveByNameLength"); },
        [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("清除指定字数的链接－Quorvex"));
            // Neither letters nor a lone blank is a number. Each attempt gives one message, leaves
            // the dialog open and removes nothing.
            for (const char* typed : {"abc", " "}) {
                type(d, "Text1", QString::fromLatin1(typed));
                click(d, "Command1");
                EXPECT_TRUE(d->isVisible()) << typed;
            }
            EXPECT_EQ(watcher.texts(), QStringList(2, QStringLiteral("必需是数字！")));
            EXPECT_EQ(w.state().list.count(), 3);
            // Blanks around the number are accepted. The names of one and three characters go, so
            // the limit includes the number itself and everything shorter.
            type(d, "Text1", QStringLiteral(" 3 "));
            click(d, "Command1");
            EXPECT_FALSE(d->isVisible());
        });
    EXPECT_EQ(names(w.state().list), QStringList{"一二三四"});
    EXPECT_EQ(counters(w), (QStringList{"1", "0", "0"}));
}

TEST(ListToolsTest, TrimmingNamesKeepsTheMarkerAndTheChoice)
{
    DialogWatcher watcher;
    test::TestWindow w;
    fill(w, {{"Chapter 1 - My Site", "http://h/1", "", true}, {"Chapter 2 - My Site", "http://h/2"}});
    auto open = [&] { trigger(w, "menuTrimNames"); };
    withDialog(watcher, "RepareLinkName", open, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("修整所有选中的－链接名称"));
        EXPECT_TRUE(child<QRadioButton>(d, "Option1")->isChecked());
        type(d, "Text1", QStringLiteral("-"));
        // Keeps the part after the marker, so "Chapter 1 - My Site" becomes "My Site" with the
        // blank after the dash removed. The second row is not checked and keeps its name.
        child<QRadioButton>(d, "Option2")->click();
        click(d, "Command1");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(names(w.state().list), (QStringList{"My Site", "Chapter 2 - My Site"}));
    EXPECT_EQ(settings::read(keys::trimMarker), QStringLiteral("-"));
    EXPECT_EQ(settings::read(keys::trimKeepFront), QStringLiteral("0"));

    withDialog(watcher, "RepareLinkName", open, [&](QDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("-"));
        EXPECT_TRUE(child<QRadioButton>(d, "Option2")->isChecked());
        type(d, "Text1", QStringLiteral("|"));
        child<QRadioButton>(d, "Option1")->click();
        // Command2 closes without trimming: the first name is unchanged below, while the marker
        // and the choice are saved all the same.
        click(d, "Command2");
    });
    EXPECT_EQ(settings::read(keys::trimMarker), QStringLiteral("|")) << "kept however the dialog closes";
    EXPECT_EQ(settings::read(keys::trimKeepFront), QStringLiteral("1"));
    EXPECT_EQ(w.state().list.item(1).linkName, QStringLiteral("My Site"));
}

TEST(ListToolsTest, RepairOneUrlOrReplaceInTheCheckedOnes)
{
    DialogWatcher watcher;
    test::TestWindow w;
    fill(w, {{"a", "http://h/a.zip", "zip", true}, {"b", "HTTP://h/b.zip", "zip", true}, {"c", "http://h/c.zip"}});
    auto open = [&] { trigger(w, "menuUrlRepair"); };
    // The single change works on the selected item, so the row is made both selected and current
    // before the dialog opens.
    w.state().list.setSelected(1, true);
    w.state().list.setCurrentIndex(1);

    withDialog(watcher, "AddressRep", open, [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Quorvex－网址修理"));
        EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("http://h/a.zip"));
        type(d, "Text2", QStringLiteral("   "));
        click(d, "Command1");
        EXPECT_TRUE(d->isVisible()) << "an empty URL changes nothing";
        // The blanks around the address are dropped, and the type is worked out anew: "page" has
        // no extension, so the old "zip" has to go.
        type(d, "Text2", QStringLiteral(" http://h/page "));
        click(d, "Command1");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h/page"));
    EXPECT_EQ(w.state().list.item(1).fileType(), QString());

    // The row stays current but is no longer selected, which is enough to switch off the single
    // change; replacing in the checked items remains possible.
    w.state().list.setSelected(1, false);
    withDialog(watcher, "AddressRep", open, [&](QDialog* d) {
        EXPECT_FALSE(child<QLineEdit>(d, "Text2")->isEnabled()) << "no selected item, no single change";
        EXPECT_FALSE(child<QPushButton>(d, "Command1")->isEnabled());
        type(d, "Text3", QStringLiteral("http"));
        type(d, "Text4", QStringLiteral("http"));
        click(d, "Command3");
        EXPECT_TRUE(d->isVisible()) << "equal texts change nothing";
        type(d, "Text4", QStringLiteral("ftp"));
        click(d, "Command3");
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(test::columnTexts(w.state().list, UrlColumn),
              (QStringList{"ftp://h/page", "ftp://h/b.zip", "http://h/c.zip"}));
    EXPECT_TRUE(watcher.messages.empty());
}

TEST(ListToolsTest, FileTypeOfTheCheckedItems)
{
    DialogWatcher watcher;
    test::TestWindow w;
    fill(w, {{"a", "http://h/a", "htm"}, {"b", "http://h/b", "htm"}, {"c", "http://h/c", "htm"}});
    // Nothing is checked yet, so an error comes up in place of the dialog.
    trigger(w, "menuChangeFileType");
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("你选择的打勾项为零，无需修改！")});
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);

    // Checks the first and the third item; the one between them shows that unchecked types are
    // left alone.
    w.state().list.setChecked(1, true);
    w.state().list.setChecked(3, true);
    withDialog(
        watcher, "ChangFileType", [&] { trigger(w, "menuChangeFileType"); },
        [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("修改文件类型－Quorvex"));
            EXPECT_EQ(child<QLabel>(d, "Label3")->text(), QStringLiteral("2"));
            type(d, "Text1", QStringLiteral("rar"));
            click(d, "Command1");
        });
    EXPECT_EQ(test::columnTexts(w.state().list, FileTypeColumn), (QStringList{"rar", "htm", "rar"}));
}

TEST(ListToolsTest, CopyAndPasteThroughTheClipboard)
{
    DialogWatcher watcher;
    test::TestWindow w;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The line break stays in the stored address, but the type found is still plain "zip".
    clipboard->setText(QStringLiteral("http://h/pasted.zip\n"));
    trigger(w, "menuUrlPaste");
    trigger(w, "menuUrlPaste");
    ASSERT_EQ(w.state().list.count(), 1) << "the same address once";
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h/pasted.zip\n"));
    EXPECT_EQ(w.state().list.item(1).fileType(), QStringLiteral("zip"));
    EXPECT_EQ(counters(w), (QStringList{"1", "0", "0"}));

    // Goes in after the pasted link and is therefore item 2.
    fill(w, {{"b", "http://h/b.htm"}});
    clipboard->setText(QStringLiteral("kept"));
    trigger(w, "menuUrlCopy");
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept")) << "no selected item: nothing to copy";

    w.state().list.setSelected(2, true);
    w.state().list.setCurrentIndex(2);
    withDialog(
        watcher, "Copy", [&] { trigger(w, "menuUrlCopy"); },
        [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("验证复制的文本"));
            EXPECT_EQ(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("http://h/b.htm"));
            // Only confirming in the dialog puts the address on the clipboard, which held "kept"
            // until then.
            click(d, "Command1");
        });
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://h/b.htm"));
    EXPECT_TRUE(watcher.messages.empty());
}

TEST(ListToolsTest, PastingAWrappedLinkAddsItsAddressAndARefusedOneSaysWhy)
{
    DialogWatcher watcher;
    test::TestWindow w;
    // The item has to hold the address carried inside the link, not the thunder link itself.
    QGuiApplication::clipboard()->setText(QStringLiteral("thunder://QUFodHRwOi8vaC5leGFtcGxlL2EuemlwIFpa"));
    trigger(w, "menuUrlPaste");
    ASSERT_EQ(w.state().list.count(), 1);
    EXPECT_EQ(w.state().list.item(1).url(), QStringLiteral("http://h.example/a.zip"));
    EXPECT_TRUE(watcher.messages.empty());

    // Two different reasons for refusal: a kind of link that is not supported, and a thunder link
    // whose content is not an http, https or ftp address. Opening the wrapper is not enough; what
    // comes out of it is checked too.
    for (const char* refused : {"ed2k://|file|a.iso|1|ABC|/", "thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo="}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(refused));
        trigger(w, "menuUrlPaste");
    }
    EXPECT_EQ(w.state().list.count(), 1);
    // One message for each refused link, in the order pasted, while the earlier successful paste
    // gave none.
    ASSERT_EQ(watcher.messages.size(), 2u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.texts(), (QStringList{"不支持的链接类型", "迅雷链接里不是 http、https 或 ftp 网址"}));
}
