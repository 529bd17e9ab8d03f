/*
 * Exercises the database class on real encrypted files in the test's home folder: creating a file
 * on first start, opening it with right and wrong passwords, the layout of a new file, and how
 * failures are told apart from empty results. A typical test opens the file, adds rows through a
 * helper that is given no connection, and then asks the class again or looks at the raw file.
 * After a failed call the reason is read from lastError. Cutting text to a field's length is
 * tested here as well, since the lengths come from the table's fields.
 */
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

using namespace quorvex;
using store::Database;

namespace {
// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// contents has to check for that first.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folder as well, so a failed open there is due to the absent file and not to an absent
// folder. The name is not ASCII, which tests the path's encoding too.
QString namedFolder()
{
    const QString folder = test::homeDir() + QStringLiteral("/产品");
    QDir().mkpath(folder);
    return folder;
}
}  // namespace

TEST(StoreDatabaseTest, FirstStartCreatesAnEncryptedFileInTheDefaultFolderOnly)
{
    Database db;
    EXPECT_FALSE(db.open(namedFolder(), QStringLiteral("4BlueCat4")));
    EXPECT_EQ(db.lastError().code, SQLITE_CANTOPEN);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(QDir(namedFolder()).filePath(QStringLiteral("Quorvex.mdb"))))
        << "a folder named in the settings is never written to";

    settings::write(keys::productFolder, namedFolder());
    // The same refusal when the folder comes from the settings. It must not fall back to the
    // default folder either, which the next line checks.
    EXPECT_FALSE(db.openFromSettings());
    EXPECT_FALSE(QFile::exists(test::databasePath()));

    // The default folder, even spelt without its final slash and not yet made.
    settings::write(keys::productFolder, test::dataDir() + QStringLiteral("/Quorvex"));
    ASSERT_TRUE(db.openFromSettings()) << db.lastError().text().toStdString();
    EXPECT_EQ(db.lastError().code, 0);
    const QByteArray bytes = fileBytes(test::databasePath());
    // An empty array would pass the next check without proving anything.
    ASSERT_FALSE(bytes.isEmpty());
    // A plain SQLite file begins with this text, while SQLCipher encrypts the header as well.
    EXPECT_FALSE(bytes.startsWith("SQLite format 3")) << "the file is encrypted";
    EXPECT_FALSE(QFile::exists(test::databasePath() + QStringLiteral(".new")));
    db.close();
    EXPECT_FALSE(db.isOpen());
}

TEST(StoreDatabaseTest, NewFileHasTheFourTablesWithTheirFieldPositionsAndLengths)
{
    Database db;
    test::openDatabase(db);
    struct Expected {
        QString table;
        std::vector<store::Field> fields;
    };
    // A length of -1 means the field has no limit. The order matters as much as the names, because
    // records are used by field position.
    const std::vector<store::Field> links{{QStringLiteral("编号"), -1},
                                          {QStringLiteral("链接名称"), 255},
                                          {QStringLiteral("网址"), 2048},
                                          {QStringLiteral("文件类型"), 20}};
    const Expected cases[] = {
        {store::tables::downloadLibrary, links},
        {store::tables::transition, links},
        {store::tables::infoLibrary,
         {{QStringLiteral("编号"), -1},
          {QStringLiteral("名称"), 255},
          {QStringLiteral("网址"), 2048},
          {QStringLiteral("内容"), -1},
          {QStringLiteral("文章类型"), 255}}},
        {store::tables::articleTypes, {{QStringLiteral("编号"), -1}, {QStringLiteral("文章类型名称"), 255}}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // The second argument is the least number of fields the table must have: 2 suits every
        // table here, while asking for 3 of the two-field table fails below.
        const auto fields = db.fields(c.table, 2);
        ASSERT_TRUE(fields.has_value());
        // Stops the test on a difference, so that the loop indexes both lists within their bounds.
        ASSERT_EQ(fields->size(), c.fields.size());
        for (size_t i = 0; i < fields->size(); ++i) {
            EXPECT_EQ((*fields)[i].name, c.fields[i].name);
            EXPECT_EQ((*fields)[i].length, c.fields[i].length);
        }
        EXPECT_EQ(db.countRecords(c.table), 0);
    }
    EXPECT_FALSE(db.fields(store::tables::articleTypes, 3).has_value()) << "too few fields";
}

TEST(StoreDatabaseTest, WrongPasswordFailsLikeAMissingFileAndLeavesTheFileAlone)
{
    {
        // The block ends this connection before the file's bytes are recorded and another password
        // is tried.
        Database db;
        test::openDatabase(db);
    }
    test::insertLinks(store::tables::downloadLibrary, {{QStringLiteral("a"), QStringLiteral("http://h/a"), {}}});
    const QByteArray before = fileBytes(test::databasePath());

    Database db;
    EXPECT_FALSE(db.open(settings::defaultProductFolder(), QStringLiteral("4BlueCat5")));
    EXPECT_FALSE(db.isOpen());
    // SQLite's code for a file that is not a database: with the wrong key the first page cannot be
    // made sense of.
    EXPECT_EQ(db.lastError().code, SQLITE_NOTADB);
    EXPECT_FALSE(db.lastError().description.isEmpty());
    // After a failed open, a count is no value instead of 0, which would read as an empty library.
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), std::nullopt);
    EXPECT_FALSE(db.clearDownloadLibrary());
    EXPECT_EQ(fileBytes(test::databasePath()), before) << "no new file over it, no write";

    // The password comes from the settings.
    settings::write(keys::databasePassword, QStringLiteral("other"));
    EXPECT_FALSE(db.openFromSettings());
    settings::write(keys::databasePassword, QStringLiteral("4BlueCat4"));
    ASSERT_TRUE(db.openFromSettings());
    // The record added before the failed attempts is still there.
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), 1);
}

TEST(StoreDatabaseTest, FirstStartKeysTheNewFileWithThePasswordOfTheSettings)
{
    // The quote would end an SQL string early if it were not escaped, and the other characters
    // would be lost in a narrow encoding.
    settings::write(keys::databasePassword, QStringLiteral("新密码's"));
    Database db;
    ASSERT_TRUE(db.openFromSettings());
    db.close();
    // Shows that the file was keyed with the settings' password and not with the one the other
    // tests use. The same object can be opened again after the failure.
    EXPECT_FALSE(db.open(settings::defaultProductFolder(), QStringLiteral("4BlueCat4")));
    EXPECT_TRUE(db.open(settings::defaultProductFolder(), QStringLiteral("新密码's")));
}

TEST(StoreDatabaseTest, CountRecordsTellsAFailureFromAnEmptyTable)
{
    Database db;
    test::openDatabase(db);
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), 0) << "empty table";
    // Two equal records count as two: the table itself does not refuse duplicates.
    test::insertLinks(store::tables::downloadLibrary, {{QStringLiteral("a"), QStringLiteral("http://h/a"), {}},
                                                       {QStringLiteral("a"), QStringLiteral("http://h/a"), {}}});
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), 2);

    EXPECT_EQ(db.countRecords(QStringLiteral("Quorvex_没有")), std::nullopt) << "missing table";
    EXPECT_EQ(db.lastError().code, SQLITE_ERROR);
    // The name contains a double quote. Unless it is doubled inside the quoted name, the rest
    // would run as a second statement and drop the table; the count after it shows the table is
    // intact.
    EXPECT_EQ(db.countRecords(QStringLiteral("x\" ; DROP TABLE \"Quorvex_下载")), std::nullopt)
        << "a name is only a name";
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), 2);

    EXPECT_TRUE(db.clearDownloadLibrary());
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), 0);

    test::insertLinks(store::tables::downloadLibrary, {{QStringLiteral("b"), QStringLiteral("http://h/b"), {}}});
    db.close();
    EXPECT_EQ(db.countRecords(store::tables::downloadLibrary), std::nullopt) << "closed connection";
}

TEST(StoreDatabaseTest, CutToLengthCountsCharacters)
{
    const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units, one character
    struct Case {
        QString value;
        int length;
        QString expected;
    } const cases[] = {
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("下载文件名"), 2, QStringLiteral("下载")},
        {QStringLiteral("a") + emoji + QStringLiteral("bc"), 2, QStringLiteral("a") + emoji},
        {emoji + emoji, 1, emoji},
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("abc"), -1, QStringLiteral("abc")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store::cutToLength(c.value, c.length), c.expected) << c.value.toStdString() << " " << c.length;
}

TEST(StoreDatabaseTest, NewFileIsTheUsersAloneAndAnExistingOneKeepsItsMode)
{
    // With this mask a file made in the usual way would get mode 0644, so the 0600 expected below
    // has to come from the code. The mask belongs to the whole process and is put back at the end.
    const mode_t umaskBefore = ::umask(022);
    Database db;
    test::openDatabase(db);
    test::insertLinks(store::tables::downloadLibrary, {{QStringLiteral("a"), QStringLiteral("http://h/a"), {}}});
    db.close();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(test::databasePath()).constData(), &st), 0);
    // Masks off the file type, which st_mode holds beside the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "other users of the machine read no list or page";

    // A file the main product made keeps the mode it was given, through reads and writes.
    ASSERT_EQ(::chmod(QFile::encodeName(test::databasePath()).constData(), 0640), 0);
    test::openDatabase(db);
    // A write, since opening alone would not show that the mode survives changes.
    EXPECT_TRUE(db.clearDownloadLibrary());
    db.close();
    ASSERT_EQ(::stat(QFile::encodeName(test::databasePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ::umask(umaskBefore);
}
