/*
 * Drives the main window against a real database and settings folder, checking what it takes over
 * at start-up and what its save, open, empty and exit commands do to the store. Most tests first
 * prepare the disk (a transition table, a kept partial file, a product folder setting), then start
 * a DialogWatcher, and only then build a TestWindow, because the window does its start-up work
 * while it is constructed. Results are read from three places: the list in the window state, the
 * counter labels, and the messages the watcher collected. Table contents are checked separately,
 * so a list that looks right cannot hide a wrong table.
 */
#include "DialogWatcher.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/download/Records.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"
#include "gui/app/DownLoadWebFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
// The three counter labels in the order items listed, items checked, items selected, so {"3", "3",
// "0"} means three items, all checked and none selected.
QStringList counters(const DownLoadWebFiles& w)
{
    return {w.controls().Label1->text(), w.controls().Label23->text(), w.controls().Label24->text()};
}

// Must run before the TestWindow is built, since the window reads the transition table during
// construction. Each inner list is one row: name, address, file type.
void makeDatabaseWithTransition(const std::vector<QStringList>& links)
{
    store::Database db;
    test::openDatabase(db);  // a first start makes the file
    db.close();
    // The rows go in only after the first connection has created the file with its tables and been
    // closed.
    test::insertLinks(store::tables::transition, links);
}
}  // namespace

TEST(MainWindowStoreTest, StartUpTakesOverTheTransitionTable)
{
    makeDatabaseWithTransition({{QStringLiteral("首页"), QStringLiteral("http://h/"), QStringLiteral("htm")},
                                {QStringLiteral("图"), QStringLiteral("http://h/a.jpg"), QStringLiteral("jpg")},
                                {QStringLiteral("包"), QStringLiteral("ftp://h/p.zip"), QStringLiteral("zip")}});
    // The watcher has to exist before the window, otherwise messages raised during construction
    // would not be collected.
    DialogWatcher watcher;
    test::TestWindow w;
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
    ASSERT_EQ(w.state().list.count(), 3);
    // List items are numbered from 1, so the loop runs to 3 inclusive. Taken rows arrive checked,
    // with state and size still blank.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(w.state().list.item(i).checked);
        EXPECT_EQ(w.state().list.item(i).state(), itemtexts::blank);
        EXPECT_EQ(w.state().list.item(i).size(), itemtexts::blank);
    }
    EXPECT_EQ(w.state().list.item(3).fileType(), QStringLiteral("zip"));
    EXPECT_EQ(counters(w), (QStringList{"3", "3", "0"}));
    EXPECT_TRUE(test::fieldValues(store::tables::transition, 2).isEmpty()) << "the links taken leave the table";
}

// A handed-over row whose wrapper holds no address is left out, and the window says which and why.
TEST(MainWindowStoreTest, StartUpTellsWhichTransitionRowsWereRefusedAndWhy)
{
    makeDatabaseWithTransition(
        {{QStringLiteral("好"), QStringLiteral("http://h/a.zip"), QStringLiteral("zip")},
         {QStringLiteral("<b>坏</b>"), QStringLiteral("thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo="), QStringLiteral("zip")},
         {QStringLiteral("驴"), QStringLiteral("ed2k://|file|a.iso|1|ABC|/"), QStringLiteral("iso")}});
    DialogWatcher watcher;
    test::TestWindow w;
    // Three rows go in and one is accepted. The other two are refused for different reasons, yet
    // both are told in a single warning, one line each, in table order.
    EXPECT_EQ(w.state().list.count(), 1);
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.messages[0].text,
              QStringLiteral("以下链接没有加入列表：\n"
                             "<b>坏</b>  thunder://QUFqYXZhc2NyaXB0OmFsZXJ0KDEpWlo=：迅雷链接里不是 http、https 或 ftp 网址\n"
                             "驴  ed2k://|file|a.iso|1|ABC|/：不支持的链接类型"));
    EXPECT_FALSE(watcher.messages[0].markup) << "a name is shown as it is";
}

// An item whose unfinished file an earlier run kept in the save folder shows how much of it is there.
TEST(MainWindowStoreTest, StartUpShowsTheShareAnEarlierRunKept)
{
    // Two items, of which only the first gets a resume record below. The second is the control
    // that must stay blank.
    makeDatabaseWithTransition({{QStringLiteral("图"), QStringLiteral("http://h/a.jpg"), QStringLiteral("jpg")},
                                {QStringLiteral("包"), QStringLiteral("http://h/b.zip"), QStringLiteral("zip")}});
    const QString folder = settings::saveFolder();
    const QString path = folder + QStringLiteral("Down_000000_kept.dat");
    QDir().mkpath(folder);
    // O_EXCL makes the call fail if the file already exists, so the test is sure to work on a file
    // it has just made.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, QByteArray(450, 'k').constData(), 450), 450);
    // Device, inode, owner and size are taken from the open file, so the record describes exactly
    // the file on disk.
    struct stat st {};
    ::fstat(fd, &st);
    // The record says that bytes 0 to 450 of 1000 are present, which is where the expected 45%
    // comes from: 450 / 1000.
    ResumeRecord r{QStringLiteral("http://h/a.jpg"),
                   folder,
                   folder + QStringLiteral("图.jpg"),
                   path,
                   st.st_dev,
                   st.st_ino,
                   st.st_uid,
                   st.st_size,
                   0,
                   {"\"e\"", {}, 1000, {{0, 450}}}};
    // Saving and settling both come before the window is built, because the share is looked up at
    // start-up.
    resume::save(r, fd);
    resume::settle();

    test::TestWindow w;

    EXPECT_EQ(w.state().list.item(1).size(), QStringLiteral("已下载 45%"));
    EXPECT_EQ(w.state().list.item(2).size(), itemtexts::blank);
}

TEST(MainWindowStoreTest, StartUpTellsATransitionTableThatCannotBeCounted)
{
    // A table whose rows fail as they are read, as a database busy past its wait would.
    makeDatabaseWithTransition({});
    test::execSql(QStringLiteral("DROP TABLE \"Quorvex_过渡\""));
    // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit, so
    // SQLite's abs() raises "integer overflow". The view can therefore be created without trouble
    // and fails only when its rows are read.
    test::execSql(QStringLiteral("CREATE VIEW \"Quorvex_过渡\" AS SELECT 1 AS ID, 'a' AS n, 'http://h/a' AS u, '' AS t "
                                 "WHERE abs(-9223372036854775807 - 1) > 0"));
    DialogWatcher watcher;
    test::TestWindow w;
    ASSERT_EQ(watcher.messages.size(), 1u) << "a failed count is not an empty table";
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    // The text is SQLite's result code followed directly by its message: code 1, then "integer
    // overflow". The missing database below follows the same pattern with code 14.
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("1integer overflow"));
    EXPECT_EQ(w.state().list.count(), 0);
}

TEST(MainWindowStoreTest, StartUpWithoutADatabaseShowsOneErrorAndStaysUsable)
{
    const QString product = test::homeDir() + QStringLiteral("/product/");
    ASSERT_TRUE(QDir().mkpath(product));
    settings::write(keys::productFolder, product);
    // With the skin in place there is no missing-skin warning, so the database error must be the
    // only message.
    QFile::copy(QStringLiteral(":/quorvex/quorvex.skn"), product + QStringLiteral("quorvex.skn"));
    DialogWatcher watcher;
    test::TestWindow w;
    ASSERT_EQ(watcher.messages.size(), 1u) << watcher.texts().join(u'|').toStdString();
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("14unable to open database file"));
    EXPECT_EQ(w.state().list.count(), 0);
    EXPECT_EQ(counters(w), (QStringList{"0", "0", "0"}));

    // Still usable: the save button explains instead of failing silently, and nothing is written.
    w.state().list.add(QStringLiteral("http://h/aa"), QStringLiteral("a"), QStringLiteral("http://h/a"));
    // The item added above gives the save something to do, so the explanation comes from the
    // closed database and not from an empty list.
    w.controls().Command4->click();
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("数据库没有打开，无法保存！"));
    EXPECT_TRUE(QDir(product).entryList(QDir::Files) == QStringList{QStringLiteral("quorvex.skn")});
}

TEST(MainWindowStoreTest, SaveOpenAndEmptyThroughTheWindow)
{
    DialogWatcher watcher;
    test::TestWindow w;
    w.state().list.add(QStringLiteral("http://h/aa"), QStringLiteral("a"), QStringLiteral("http://h/a"));
    w.state().list.add(QStringLiteral("http://h/bb"), QStringLiteral("b"), QStringLiteral("http://h/b"));

    // Answers are given ahead of the click, as the dialogs open and close while click() is still
    // running.
    watcher.answer(QMessageBox::Yes);  // empty first
    w.controls().Command4->click();
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("保存完毕。"));
    EXPECT_EQ(w.state().db.countRecords(store::tables::downloadLibrary), 2);

    // The list is emptied so that the two items counted next can only have come from the library
    // table.
    w.state().list.clear();
    // Two answers for two dialogs in a row: Ok for the first, then Yes for the question after it.
    watcher.answer(QMessageBox::Ok);
    watcher.answer(QMessageBox::Yes);
    w.controls().popupMenu->findChild<QAction*>(QStringLiteral("menuOpenLibrary"))->trigger();
    EXPECT_EQ(w.state().list.count(), 2);
    EXPECT_EQ(counters(w), (QStringList{"2", "2", "0"})) << "opened items are checked and counted";

    watcher.answer(QMessageBox::Ok);
    watcher.answer(QMessageBox::Yes);
    w.controls().popupMenu->findChild<QAction*>(QStringLiteral("menuEmptyLibrary"))->trigger();
    // Only the last two texts are compared, because the watcher still holds those of the save and
    // open steps. The record count is told first, then the question is asked.
    EXPECT_EQ(watcher.texts().mid(watcher.texts().size() - 2),
              (QStringList{QStringLiteral("Vantro下载库现有记录数:2"), QStringLiteral("要清空Vantro下载库吗？")}));
    EXPECT_EQ(w.state().db.countRecords(store::tables::downloadLibrary), 0);
}

TEST(MainWindowStoreTest, ExitButtonClosesTheDatabase)
{
    DialogWatcher watcher;
    test::TestWindow w;
    // Without this check the last expectation would also hold for a database that had never been
    // opened.
    ASSERT_TRUE(w.state().db.isOpen());
    w.controls().Command2->click();
    EXPECT_FALSE(w.state().db.isOpen());
}
