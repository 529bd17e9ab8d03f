/*
 * Follows links between the list in memory and two tables: the transition table, which is emptied
 * as its records join the list, and the library table, which the list is saved to and opened from.
 * The fixture opens the database and each test fills the list or the tables, the latter through
 * helpers that are given no connection. What identifies a link in the list is its address followed
 * by its name, so duplicates may stand in a table but not in the list. Many tests force a failure
 * with a trigger, a dropped table, a closed connection or a killed process, then check that list
 * and tables are as they were.
 */
#include "LocalServer.h"
#include "StoreFiles.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sqlcipher/sqlite3.h>

using namespace quorvex;
using store::tables::downloadLibrary;
using store::tables::transition;

namespace {
class DownloadLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { test::openDatabase(db); }

    // Builds the key as the loading functions do, from address and name. With another key a record
    // loaded later would not be recognised as this item. The item starts unchecked.
    void addItem(const QString& name, const QString& url, const QString& type = QStringLiteral("htm"))
    {
        list.add(url + name, name, url, type);
    }

    // Items are numbered from 1, not from 0.
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 1; i <= list.count(); ++i)
            out << list.item(i).columnText(c);
        return out;
    }

    // Also true for an empty list, so the tests check the number of items beside it.
    bool allChecked() const { return list.counts().checked == list.count(); }

    store::Database db;
    DownloadList list;
};
}  // namespace

TEST_F(DownloadLibraryTest, TransitionLoadAddsOneCheckedItemPerNewKeyAndEmptiesTheTable)
{
    addItem(QStringLiteral("旧"), QStringLiteral("http://h/old"));
    // Gives the old item a state and a size, so that their clearing by the load can be seen.
    list.setSubItem(1, StateColumn, itemtexts::stateDownloaded);
    list.setSubItem(1, SizeColumn, QStringLiteral("1.00"));
    // Four records, of which two are new: the third repeats the key of the first with another
    // type, and the fourth is already in the list. The list grows from 1 to 3.
    test::insertLinks(transition, {
                                      {QStringLiteral("首页"), QStringLiteral("http://h/"), QStringLiteral("htm")},
                                      {QStringLiteral("图"), QStringLiteral("http://h/a.jpg"), QStringLiteral("jpg")},
                                      {QStringLiteral("首页"), QStringLiteral("http://h/"), QStringLiteral("zip")},
                                      {QStringLiteral("旧"), QStringLiteral("http://h/old"), QStringLiteral("htm")},
                                  });

    ASSERT_TRUE(store::loadTransitionList(db, list));
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("旧"), QStringLiteral("首页"), QStringLiteral("图")}));
    EXPECT_EQ(column(UrlColumn), (QStringList{QStringLiteral("http://h/old"), QStringLiteral("http://h/"),
                                              QStringLiteral("http://h/a.jpg")}));
    EXPECT_EQ(column(FileTypeColumn),
              (QStringList{QStringLiteral("htm"), QStringLiteral("htm"), QStringLiteral("jpg")}))
        << "the first record of a key wins";
    EXPECT_EQ(list.item(2).key, QStringLiteral("http://h/首页"));
    EXPECT_EQ(column(StateColumn), QStringList(3, itemtexts::blank)) << "every item, the old one too";
    EXPECT_EQ(column(SizeColumn), QStringList(3, itemtexts::blank));
    EXPECT_TRUE(allChecked());
    EXPECT_TRUE(test::fieldValues(transition, 1).isEmpty()) << "the links taken leave the table";
}

// A row that another program handed over, or a saved list, may hold what a terminal acts on or
// what disguises an address: it joins the list percent-encoded, keyed by what the list shows.
TEST_F(DownloadLibraryTest, InvisibleCharactersOfAHandedOverAddressAreEncoded)
{
    // Holds an escape sequence, the single-character form of its start, and the mark that turns
    // text right to left, which makes "gpj.exe" look like "exe.jpg". Each is encoded from its
    // UTF-8 bytes, so U+009B becomes %C2%9B and U+202E becomes %E2%80%AE. The visible bracket
    // stays as it is.
    const QString raw = QStringLiteral("http://h/a\x1b[2K\u009b\u202Egpj.exe");
    const QString encoded = QStringLiteral("http://h/a%1B[2K%C2%9B%E2%80%AEgpj.exe");
    // Both ways into the list are tried, because either table may hold such an address.
    for (const QString& table : {transition, downloadLibrary}) {
        SCOPED_TRACE(table.toStdString());
        // Without this the second pass would meet the item of the first, which has the same key.
        list.clear();
        test::insertLinks(table, {{QStringLiteral("n"), raw, QStringLiteral("exe")}});
        ASSERT_TRUE(table == transition ? store::loadTransitionList(db, list) : store::openDownloadLibrary(db, list));
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.item(1).url(), encoded);
        EXPECT_EQ(list.item(1).key, encoded + QStringLiteral("n"));
    }
}

TEST_F(DownloadLibraryTest, TakeThatCannotEmptyTheTableTakesNothing)
{
    addItem(QStringLiteral("旧"), QStringLiteral("http://h/old"));
    test::insertLinks(transition, {{QStringLiteral("a"), QStringLiteral("http://h/a"), {}},
                                   {QStringLiteral("b"), QStringLiteral("http://h/b"), {}}});
    // Reading the table still works but deleting fails, so the take breaks off after it could have
    // seen the records. The list may gain them only if they also leave the table.
    test::execSql(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON \"Quorvex_过渡\" "
                                 "BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    EXPECT_FALSE(store::takeTransitionList(db, list));
    EXPECT_EQ(list.count(), 1) << "links still in the table would be taken again";
    EXPECT_EQ(test::fieldValues(transition, 1).size(), 2);

    test::execSql(QStringLiteral("DROP TRIGGER keep"));
    // The same call succeeds once the trigger is gone, so the failed take left no open transaction
    // in the way.
    const auto taken = store::takeTransitionList(db, list);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->records, 2);
    EXPECT_EQ(taken->added, 2);
    // Differs from loadTransitionList, which checks the whole list and clears its states. Here the
    // old item stays unchecked.
    EXPECT_EQ(list.counts().checked, 2) << "the new items only: the others keep their marks";
    EXPECT_FALSE(list.item(1).checked);
    EXPECT_EQ(list.item(3).linkName, QStringLiteral("b"));
    EXPECT_TRUE(test::fieldValues(transition, 1).isEmpty());
}

TEST_F(DownloadLibraryTest, TakesRacingAWriterLoseNoRecordAndRepeatNone)
{
    using namespace std::chrono_literals;
    // The main product hands links over one record at a time while the window takes again and again.
    constexpr int records = 2000;
    const QString path = test::databasePath();
    const QString key = settings::read(keys::databasePassword);
    // Set by the writing thread and read by this one, hence atomic.
    std::atomic<bool> writing = true;
    std::thread product([&] {
        // The writer has a connection of its own, as a separate program would, so the two sides
        // meet at the file's locks.
        store::Connection connection;
        ASSERT_TRUE(connection.open(path, key));
        connection.exec(QStringLiteral("PRAGMA synchronous=OFF"));  // locks are under test, not the disk
        store::Statement insert =
            connection.prepare(QStringLiteral("INSERT INTO \"Quorvex_过渡\" VALUES (NULL, ?, ?, '')"));
        for (int i = 0; i < records; ++i) {
            // One transaction for each record, so the lock changes hands often and a take can fall
            // between any two records.
            store::Transaction transaction(connection, store::Transaction::Kind::Write);
            insert.reset();
            // Each record gets its own name and address, so a list that drops duplicates still
            // ends with as many items as there were records.
            insert.bind(1, QString::number(i));
            insert.bind(2, QStringLiteral("http://h/%1").arg(i));
            EXPECT_TRUE(insert.run() && transaction.commit()) << connection.lastError().text().toStdString();
            // SQLite's lock is not fair: a side that never pauses would starve the other.
            std::this_thread::sleep_for(100us);
        }
        writing = false;
    });
    db.connection().exec(QStringLiteral("PRAGMA synchronous=OFF"));
    int taken = 0;
    int takes = 0;
    // The body runs before the flag is looked at, so there is at least one take even if the writer
    // finishes first.
    do {
        const auto take = store::takeTransitionList(db, list);
        EXPECT_TRUE(take) << db.lastError().text().toStdString();
        // Counts the records read, not the items added. The list would hide a record taken twice,
        // but this sum would not.
        if (take)
            taken += take->records;
        ++takes;
        std::this_thread::sleep_for(100us);
    } while (writing);
    product.join();
    // Records written after the loop's last take but before the flag changed are still in the
    // table; this collects them once the writer has ended.
    const auto last = store::takeTransitionList(db, list);
    ASSERT_TRUE(last);
    taken += last->records;
    // With a single take the two sides might not have overlapped, and the counts would prove
    // little.
    EXPECT_GT(takes, 1);
    EXPECT_EQ(taken, records) << "each record taken exactly once, in " << takes << " takes";
    EXPECT_EQ(list.count(), records);
    EXPECT_TRUE(test::fieldValues(transition, 1).isEmpty());
}

TEST_F(DownloadLibraryTest, EmptyTransitionTableChangesNothing)
{
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"));
    // A load that finds records would clear this state and check the item. With an empty table it
    // succeeds and leaves both alone.
    list.setSubItem(1, StateColumn, itemtexts::stateFailed);
    ASSERT_TRUE(store::loadTransitionList(db, list));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(list.counts().checked, 0);
}

TEST_F(DownloadLibraryTest, LoadingMovesTheBarFromMaximumToZero)
{
    std::vector<QStringList> records;
    // Enough records for the progress to be reported between its first and last call.
    for (int i = 0; i < 4500; ++i)
        records.push_back({QString::number(i), QStringLiteral("http://h/%1").arg(i), {}});
    test::insertLinks(transition, records);

    std::vector<std::pair<int, int>> calls;
    ASSERT_TRUE(
        store::loadTransitionList(db, list, [&](int value, int maximum) { calls.emplace_back(value, maximum); }));
    EXPECT_EQ(list.count(), 4500);
    // The first and last calls are checked apart from the rest, so at least one more is needed to
    // show movement.
    ASSERT_GE(calls.size(), 3u) << "the bar moves while records load";
    EXPECT_EQ(calls.front(), std::make_pair(0, 4500));
    EXPECT_EQ(calls.back(), std::make_pair(0, 4500));
    int last = 0;
    // Leaves out the first and last calls, which both report 0 of 4500. The values between them
    // must rise strictly and end at 4500.
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, 4500);
        EXPECT_GT(calls[i].first, last);
        last = calls[i].first;
    }
    EXPECT_EQ(last, 4500);

    // The records went into the list but not into the library table, which is still empty here.
    calls.clear();
    store::openDownloadLibrary(db, list, [&](int value, int maximum) { calls.emplace_back(value, maximum); });
    EXPECT_TRUE(calls.empty()) << "an empty library shows no progress";
}

TEST_F(DownloadLibraryTest, SaveWritesEveryItemInListOrderCutToTheFieldLengths)
{
    // Each of these characters is one UTF-16 unit, so left(255) below is also 255 characters.
    const QString longName = QString(300, QChar(0x540D));  // 名 × 300
    const QString longUrl = QStringLiteral("http://h/") + QString(2100, QLatin1Char('u'));
    addItem(QStringLiteral("b"), QStringLiteral("http://h/b"));
    // An address of nothing but spaces is not saved, so four items make three records.
    addItem(QStringLiteral("空"), QStringLiteral("   "));
    // The 28 characters of this type are cut to the 20 that the field holds.
    addItem(longName, longUrl, QStringLiteral("application/x-very-long-type"));
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"), QString());
    list.setChecked(1, true);  // checked or not, every item is saved

    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, true)) << db.lastError().text().toStdString();
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1),
              (QStringList{QStringLiteral("b"), longName.left(255), QStringLiteral("a")}));
    EXPECT_EQ(test::fieldValues(downloadLibrary, 2),
              (QStringList{QStringLiteral("http://h/b"), longUrl.left(2048), QStringLiteral("http://h/a")}));
    EXPECT_EQ(test::fieldValues(downloadLibrary, 3),
              (QStringList{QStringLiteral("htm"), QStringLiteral("application/x-very-l"), QString()}));

    // The cut name makes another key: reloaded beside the item it came from.
    ASSERT_TRUE(store::openDownloadLibrary(db, list));
    // Three records are read back, and two have the keys of items already listed. The third was
    // cut, so its key is new and the list grows from 4 to 5.
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(list.item(5).key, longUrl.left(2048) + longName.left(255));
    EXPECT_TRUE(allChecked());
}

TEST_F(DownloadLibraryTest, SavingTwiceAppendingStoresTwiceAndOpensOnce)
{
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"));
    addItem(QStringLiteral("b"), QStringLiteral("http://h/b"));
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, false));
    // The last argument says whether to empty the table first. Without that, two saves of two
    // items leave four records.
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, false));
    EXPECT_EQ(db.countRecords(downloadLibrary), 4);

    DownloadList reopened;
    ASSERT_TRUE(store::openDownloadLibrary(db, reopened));
    ASSERT_EQ(reopened.count(), 2);
    EXPECT_EQ(reopened.item(1).key, QStringLiteral("http://h/aa"));
    EXPECT_EQ(reopened.counts().checked, 2);

    // Opening into the list that holds the items: no copies, but states cleared and all checked.
    list.setSubItem(1, StateColumn, itemtexts::stateDownloaded);
    ASSERT_TRUE(store::openDownloadLibrary(db, list));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(column(StateColumn), QStringList(2, itemtexts::blank));
    EXPECT_TRUE(allChecked());

    // One item is left to save. Since the four old records go first, the table ends with one
    // record, not five.
    list.remove(2);
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, true));
    EXPECT_EQ(test::fieldValues(downloadLibrary, 2), QStringList{QStringLiteral("http://h/a")}) << "emptied first";
}

TEST_F(DownloadLibraryTest, FailedSaveLeavesTheLibraryAsItWas)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), {}},
                                        {QStringLiteral("y"), QStringLiteral("http://h/y"), {}}});
    // Refuses just the second of the three items. The first has been inserted by then, so a save
    // without a transaction would leave it behind.
    test::execSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Quorvex_下载\" "
                                 "WHEN NEW.\"网址\" = 'http://bad/' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"));
    addItem(QStringLiteral("bad"), QStringLiteral("http://bad/"));
    addItem(QStringLiteral("c"), QStringLiteral("http://h/c"));

    // When the table is emptied first, that deletion has to be undone as well, not just the
    // insert.
    for (bool emptyFirst : {true, false}) {
        SCOPED_TRACE(emptyFirst);
        EXPECT_FALSE(store::写入Vantro网页下载数据库(db, list, emptyFirst));
        EXPECT_EQ(db.lastError().code, SQLITE_CONSTRAINT);
        // The text given to RAISE in the trigger reaches the caller unchanged.
        EXPECT_EQ(db.lastError().description, QStringLiteral("refused"));
        EXPECT_EQ(test::fieldValues(downloadLibrary, 1), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    }
    list.remove(2);
    EXPECT_TRUE(store::写入Vantro网页下载数据库(db, list, false)) << "the connection is usable after a rollback";
    // The two records from the start and the two items left in the list.
    EXPECT_EQ(db.countRecords(downloadLibrary), 4);
}

// A save killed half-way, with pages of its transaction already in the file, leaves the library
// as it was: the next connection rolls the file back from its journal.
TEST_F(DownloadLibraryTest, SaveKilledHalfWayLeavesTheLibraryAsItWas)
{
    test::insertLinks(downloadLibrary, {{QStringLiteral("x"), QStringLiteral("http://h/x"), QStringLiteral("zip")},
                                        {QStringLiteral("y"), QStringLiteral("http://h/y"), {}}});
    // Taken both as records and as raw bytes: the records must come back after the kill, while the
    // bytes must differ to show that the save had reached the file.
    const auto before = store::readRecords(db, downloadLibrary);
    ASSERT_TRUE(before.has_value());
    const QByteArray fileBefore = test::readFile(test::databasePath());

    QProcess child;
    child.start(QStringLiteral(STORE_CHILD), {QStringLiteral("save-killed"), settings::defaultProductFolder(),
                                              QStringLiteral("3000"), QStringLiteral("2500")});
    // The password goes in by standard input, so it does not appear in the argument list.
    child.write(settings::read(keys::databasePassword).toUtf8() + '\n');
    ASSERT_TRUE(child.waitForFinished(120000));
    // A normal exit would mean the save was not cut off, and the rest of the test would show
    // nothing.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::exists(test::databasePath() + QStringLiteral("-journal"))) << "killed inside the save";
    // If the file were unchanged there would be nothing to roll back, and the comparison after
    // this would pass on its own.
    ASSERT_NE(test::readFile(test::databasePath()), fileBefore) << "with part of the save in the file";

    // This connection has been open since before the kill. Its next read finds the journal left
    // behind and restores the file before it returns records.
    EXPECT_EQ(store::readRecords(db, downloadLibrary), before);
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"));
    // The restored file can be written to again, so no lock of the killed process remains.
    EXPECT_TRUE(store::写入Vantro网页下载数据库(db, list, true)) << db.lastError().text().toStdString();
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), QStringList{QStringLiteral("a")});
}

TEST_F(DownloadLibraryTest, FieldsAreUsedByPositionWithTheNamesAndLengthsOfTheSchema)
{
    // The table is replaced while the database is open, so names and lengths have to come from the
    // schema as it stands at the save. The new one has other names, one of them with quotes in it,
    // a length with spaces round it and a type without a length.
    test::execSql(QStringLiteral("DROP TABLE \"Quorvex_下载\""));
    test::execSql(
        QStringLiteral("CREATE TABLE \"Quorvex_下载\" (ID INTEGER PRIMARY KEY, \"Link \"\"Name\"\"\" nvarchar( 4 ), "
                       "Address VARCHAR(12), Kind TEXT)"));
    addItem(QStringLiteral("名称很长的链接"), QStringLiteral("http://h/long-path"), QStringLiteral("a-long-file-type"));
    ASSERT_TRUE(store::写入Vantro网页下载数据库(db, list, true)) << db.lastError().text().toStdString();
    EXPECT_EQ(test::fieldValues(downloadLibrary, 1), QStringList{QStringLiteral("名称很长")});
    // The first 12 characters, as VARCHAR(12) says; the name before it is cut to 4.
    EXPECT_EQ(test::fieldValues(downloadLibrary, 2), QStringList{QStringLiteral("http://h/lon")});
    EXPECT_EQ(test::fieldValues(downloadLibrary, 3), QStringList{QStringLiteral("a-long-file-type")}) << "no limit";

    DownloadList reopened;
    ASSERT_TRUE(store::openDownloadLibrary(db, reopened));
    // Reading back goes by position too, so the unfamiliar names do not matter and the key is
    // built from the cut values.
    EXPECT_EQ(reopened.item(1).key, QStringLiteral("http://h/lon名称很长"));
}

TEST_F(DownloadLibraryTest, WithoutTheDatabaseNothingIsReadOrWritten)
{
    addItem(QStringLiteral("a"), QStringLiteral("http://h/a"));
    db.close();
    EXPECT_FALSE(store::写入Vantro网页下载数据库(db, list, true));
    // Using a closed database leaves an error to report, not just a false result.
    EXPECT_NE(db.lastError().code, 0);
    EXPECT_FALSE(store::loadTransitionList(db, list));
    EXPECT_FALSE(store::openDownloadLibrary(db, list));
    // The failed loads neither added items nor removed the one that was there.
    EXPECT_EQ(list.count(), 1);

    test::execSql(QStringLiteral("DROP TABLE \"Quorvex_过渡\""));
    // Opening an existing file does not put the missing table back, so the load below has to fail,
    // unlike one from an empty table.
    test::openDatabase(db);
    EXPECT_FALSE(store::loadTransitionList(db, list)) << "a missing transition table is a failure to report";
    // The text is the error number followed directly by SQLite's message, with nothing between
    // them.
    EXPECT_EQ(db.lastError().text(), QStringLiteral("1no such table: Quorvex_过渡"));
}

TEST_F(DownloadLibraryTest, HandoverAppendsRecordsAsGivenAndReadsThemBack)
{
    // The first field stays empty, since the rows are made of the name, address and type that
    // follow it.
    const std::vector<NewItem> links{
        {{}, QStringLiteral("a"), QStringLiteral("http://h/a.zip"), QStringLiteral("zip")},
        {{}, QStringLiteral("a"), QStringLiteral("http://h/a.zip"), QStringLiteral("zip")},
        {{}, QStringLiteral("blank"), QStringLiteral("  "), QString()},
        {{}, QString(300, QChar(0x540D)), QStringLiteral("ftp://h/it's"), QString()},
    };
    ASSERT_TRUE(store::appendLinks(db, transition, links));
    const auto records = store::readRecords(db, transition);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 3u) << "duplicates stay, as the main product appends them; blank URLs do not";
    // The first field of a record is its number in the table, which is not part of what was handed
    // over, so the comparison starts after it.
    EXPECT_EQ((*records)[1].mid(1),
              (QStringList{QStringLiteral("a"), QStringLiteral("http://h/a.zip"), QStringLiteral("zip")}));
    EXPECT_EQ((*records)[2][1], QString(255, QChar(0x540D))) << "cut to the field";
    // The apostrophe comes back unchanged; pasted into the statement it would have ended the
    // string.
    EXPECT_EQ((*records)[2][2], QStringLiteral("ftp://h/it's"));

    ASSERT_TRUE(db.clearTable(transition));
    EXPECT_EQ(db.countRecords(transition), 0);
    // A table that does not exist gives no value, which differs from the empty list of a table
    // without records.
    EXPECT_FALSE(store::readRecords(db, QStringLiteral("no_such_table")).has_value());
}
