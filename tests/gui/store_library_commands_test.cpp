/*
 * Runs the save, open and empty commands of the download library on a real database and a list of
 * two links, with a watcher pressing the buttons of each message box. A test queues its answers,
 * calls a command, and then compares the recorded texts and icons, the stored records and the
 * list. Answers must be queued first, because the boxes come and go while the command runs.
 * Recorded messages pile up through a test until it clears them, so later checks skip or count the
 * earlier boxes.
 */
#include "DialogWatcher.h"
#include "QtPrint.h"
#include "StoreFiles.h"
#include "core/base/Activity.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "gui/common/CommandContext.h"
#include "gui/store/DownloadLibraryCommands.h"

#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quorvex;
using store::tables::downloadLibrary;
using test::DialogWatcher;

namespace {
const QString askEmptyFirst = QStringLiteral("需要先清空『Vantro下载库』吗? 选『否』会附加到数据库！");
const QString saved = QStringLiteral("保存完毕。");
const QString askOpen = QStringLiteral("要打开Vantro下载库吗？");
const QString askEmpty = QStringLiteral("要清空Vantro下载库吗？");

QString countText(int n)
{
    return QStringLiteral("Vantro下载库现有记录数:") + QString::number(n);
}

// The context refers to the window, list, activity, settings and database, and the commands refer
// to the context, so these members are declared in that order and destroyed in the reverse one.
class LibraryCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::openDatabase(db);
        list.add(QStringLiteral("http://h/aa"), QStringLiteral("a"), QStringLiteral("http://h/a"),
                 QStringLiteral("htm"));
        list.add(QStringLiteral("http://h/bb"), QStringLiteral("b"), QStringLiteral("http://h/b"),
                 QStringLiteral("jpg"));
    }

    // One answer is used per box, in the order given. Boxes that only inform count too, so a
    // command that shows the record count before its question needs an Ok ahead of the Yes or No.
    void answer(std::initializer_list<QMessageBox::StandardButton> buttons)
    {
        for (auto b : buttons)
            watcher.answer(b);
    }

    std::vector<QMessageBox::Icon> icons() const
    {
        std::vector<QMessageBox::Icon> out;
        for (const auto& m : watcher.messages)
            out.push_back(m.icon);
        return out;
    }

    store::Database db;
    DownloadList list;
    Activity activity;
    RuntimeSettings runtime;
    QWidget window;
    CommandContext context{&window, list, activity, runtime, db, [this] { ++refreshes; }};
    DownloadLibraryCommands commands{context};
    DialogWatcher watcher;
    int refreshes = 0;
};
}  // namespace

TEST_F(LibraryCommandsTest, SaveAsksWhetherToEmptyFirstAndReportsTheEnd)
{
    // The record "x" is not in the list, so it shows which way the save went: No keeps it ahead of
    // "a" and "b", Yes leaves just "a" and "b".
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}}});
    answer({QMessageBox::No});
    commands.save();
    EXPECT_EQ(watcher.texts(), (QStringList{askEmptyFirst, saved}));
    EXPECT_EQ(icons(), (std::vector{QMessageBox::Question, QMessageBox::Information}));
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1),
              (QStringList{QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")}));

    answer({QMessageBox::Yes});
    commands.save();
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(LibraryCommandsTest, EnterOnADestructiveQuestionKeepsTheLibrary)
{
    // Qt's own button texts are Chinese, so the 『否』 that the save question names is there to pick.
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}}});
    // Enter takes whichever button is the default, so this pins No as the default of the save
    // question: "x" is still there afterwards.
    watcher.pressEnter();
    commands.save();
    ASSERT_EQ(watcher.messages.size(), 2u);
    EXPECT_EQ(watcher.messages[0].text, askEmptyFirst);
    EXPECT_EQ(watcher.messages[0].buttons, (QStringList{QStringLiteral("是(Y)"), QStringLiteral("否(N)")}));
    EXPECT_EQ(watcher.messages[1].buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1),
              (QStringList{QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b")}))
        << "Enter appends";

    // The Ok is for the box with the count, which leaves Enter for the question that follows it.
    answer({QMessageBox::Ok});
    watcher.pressEnter();
    commands.empty();
    // The first two texts belong to the save above. The count is 3 because that save appended two
    // links to "x".
    EXPECT_EQ(watcher.texts().mid(2), (QStringList{countText(3), askEmpty}));
    EXPECT_EQ(db.countRecords(downloadLibrary), 3) << "Enter does not empty the library";
}

TEST_F(LibraryCommandsTest, SavedTwiceByAppendingOpensEachItemOnce)
{
    // Two answers for each save, No to append and Ok for the closing message. The library then
    // holds a, b, a, b.
    answer({QMessageBox::No, QMessageBox::Ok, QMessageBox::No, QMessageBox::Ok});
    commands.save();
    commands.save();
    // A finished state is set so that the check below can tell that opening blanks it again.
    list.setSubItem(1, StateColumn, itemtexts::stateDownloaded);
    list.add(QStringLiteral("http://h/cc"), QStringLiteral("c"), QStringLiteral("http://h/c"));
    watcher.messages.clear();

    answer({QMessageBox::Ok, QMessageBox::Yes});
    std::vector<std::pair<int, int>> bar;
    commands.progress = [&](int value, int maximum) { bar.emplace_back(value, maximum); };
    commands.open();
    EXPECT_EQ(watcher.texts(), (QStringList{countText(4), askOpen}));
    EXPECT_EQ(icons(), (std::vector{QMessageBox::Information, QMessageBox::Question}));
    // The four records name two links the list already has, so nothing is added to a, b and c. All
    // three end up checked, including "c", which is not in the library.
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.counts().checked, 3);
    EXPECT_EQ(list.item(1).state(), itemtexts::blank);
    EXPECT_EQ(refreshes, 1);
    ASSERT_FALSE(bar.empty());
    // The bar starts at 0 of 4 records and is put back to 0 at the end.
    EXPECT_EQ(bar.front(), std::make_pair(0, 4));
    EXPECT_EQ(bar.back(), std::make_pair(0, 4));
}

TEST_F(LibraryCommandsTest, OpenAnsweredNoChangesNothing)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}}});
    answer({QMessageBox::Ok, QMessageBox::No});
    commands.open();
    EXPECT_EQ(watcher.texts(), (QStringList{countText(1), askOpen}));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.counts().checked, 0);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(LibraryCommandsTest, EmptyAsksAfterShowingTheCount)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}},
                                        {QStringLiteral("y"), QStringLiteral("http://h/y"), {}}});
    answer({QMessageBox::Ok, QMessageBox::No});
    commands.empty();
    EXPECT_EQ(db.countRecords(downloadLibrary), 2);

    // The same two boxes again, now with Yes. Four texts are expected below because those of the
    // refused attempt are still recorded.
    answer({QMessageBox::Ok, QMessageBox::Yes});
    commands.empty();
    EXPECT_EQ(watcher.texts(), (QStringList{countText(2), askEmpty, countText(2), askEmpty}));
    EXPECT_EQ(db.countRecords(downloadLibrary), 0);
    EXPECT_EQ(list.count(), 2) << "the list is not touched";
}

TEST_F(LibraryCommandsTest, FailedSaveIsReportedAndKeepsTheLibrary)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}}});
    // The trigger refuses the second link only. By then the old record has been removed and "a"
    // inserted, so finding just "x" afterwards proves that the whole save is one transaction.
    test::execSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Quorvex_下载\" "
                                 "WHEN NEW.\"网址\" = 'http://h/b' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    answer({QMessageBox::Yes});
    commands.save();
    ASSERT_EQ(watcher.messages.size(), 2u);
    EXPECT_EQ(watcher.messages[1].icon, QMessageBox::Critical);
    // The reason is SQLite's result code followed by its message; 19 is a constraint failure.
    EXPECT_EQ(watcher.messages[1].text, QStringLiteral("保存失败，Vantro下载库没有改变：\n19refused"));
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), QStringList{QStringLiteral("x")});
}

// Another program holding the file locked: the save waits the busy time, fails saying why and
// changes nothing; once the lock is gone it saves.
TEST_F(LibraryCommandsTest, SaveWhileAnotherProgramHoldsTheFileIsReportedAndKeepsTheLibrary)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}}});
    QProcess holder;
    // The child takes the folder as an argument and the database key as the first line of its
    // standard input.
    holder.start(QStringLiteral(STORE_CHILD), {QStringLiteral("hold-lock"), settings::defaultProductFolder()});
    holder.write(settings::read(keys::databasePassword).toUtf8() + '\n');
    // The child prints "locked" once it has its exclusive transaction. Saving before that line
    // arrives would race with the lock and might succeed.
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine(), "locked\n");

    answer({QMessageBox::Yes});
    commands.save();
    ASSERT_EQ(watcher.messages.size(), 2u);
    EXPECT_EQ(watcher.messages[1].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[1].text, QStringLiteral("保存失败，Vantro下载库没有改变：\n5database is locked"));

    // End of input ends the child's reading loop, and its connection closes with it. Waiting for
    // the exit makes sure the lock is gone before the library is read and saved again.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), QStringList{QStringLiteral("x")});
    answer({QMessageBox::Yes});
    commands.save();
    EXPECT_EQ(watcher.texts().last(), saved);
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(LibraryCommandsTest, WithoutTheDatabaseNothingChanges)
{
    db.close();
    // Both commands test the database before they ask anything, so an error is the only box each
    // of them shows and no answers are queued.
    commands.save();
    commands.empty();
    EXPECT_EQ(watcher.texts(), (QStringList{QStringLiteral("数据库没有打开，无法保存！"),
                                            QStringLiteral("数据库没有打开，无法清空！")}));
    EXPECT_EQ(icons(), (std::vector{QMessageBox::Critical, QMessageBox::Critical}));
    watcher.messages.clear();

    // A library that cannot be counted is not an empty one.
    commands.open();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[0].text, db.lastError().text());
    EXPECT_EQ(list.count(), 2) << "nothing added";

    // Opened again, the library still has no records, although the list had two links to save.
    test::openDatabase(db);
    EXPECT_EQ(db.countRecords(downloadLibrary), 0);
}
