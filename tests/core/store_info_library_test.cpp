/*
 * Runs page records and article types through a real store::Database and checks what ends up in
 * its tables. The fixture opens the database before each test, and its helper supplies a default
 * content and type, so a test names just the values it is about. Results are read back with
 * fieldValues, countRecords or store::articleTypes, so that a good return value alone does not
 * pass. The expected counts are absolute and need tables that hold no records when a test begins.
 * The two name tests in the middle take no fixture, because they work on plain strings.
 */
#include "StoreFiles.h"
#include "core/store/ArticleTypes.h"
#include "core/store/InfoLibrary.h"

#include <gtest/gtest.h>

using namespace quorvex;
using store::TypeEdit;
using store::tables::articleTypes;
using store::tables::infoLibrary;

namespace {
// GoogleTest builds a new object of this class for each TEST_F, so a test that closes db does not
// leave the next one with a closed handle.
class InfoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { test::openDatabase(db); }

    // True also comes back for an address that is already stored. A test that must tell a new
    // record from a kept one has to count the records as well.
    bool store(const QString& name, const QString& address, const QString& content = QStringLiteral("<html></html>"),
               const QString& type = QStringLiteral("新闻"))
    {
        return store::写入Vantro资料数据库(db, name, address, content, type);
    }

    store::Database db;
};
}  // namespace

TEST_F(InfoLibraryTest, StoresAPageOnceByItsAddressCutToTheField)
{
    const QString content = QString(100000, QChar(0x6587));  // 文 × 100000
    const QString longType = QString(300, QLatin1Char('t'));
    const QString base = QStringLiteral("http://h/") + QString(2039, QLatin1Char('p'));  // 2048 characters
    ASSERT_TRUE(store(QString(260, QChar(0x540D)), base + QStringLiteral("/one.htm"), content, longType));
    EXPECT_EQ(test::fieldValues(infoLibrary, 1), QStringList{QString(255, QChar(0x540D))});
    EXPECT_EQ(test::fieldValues(infoLibrary, 2), QStringList{base});
    EXPECT_EQ(test::fieldValues(infoLibrary, 3), QStringList{content}) << "content is written whole";
    EXPECT_EQ(test::fieldValues(infoLibrary, 4), QStringList{longType}) << "the article type too";

    // The look-up has to cut the address just as the record was cut. Compared at full length,
    // /two.htm would match nothing and a second record would appear.
    EXPECT_TRUE(store(QStringLiteral("其他"), base + QStringLiteral("/two.htm"))) << "equal in the stored characters";
    EXPECT_TRUE(store(QStringLiteral("其他"), base));
    EXPECT_EQ(db.countRecords(infoLibrary), 1);

    // A short address that differs within the field does make a new record, though the name 其他 was
    // already used in the calls above: the name plays no part in the look-up.
    EXPECT_TRUE(store(QStringLiteral("其他"), QStringLiteral("http://h/two.htm")));
    EXPECT_EQ(db.countRecords(infoLibrary), 2);
}

TEST_F(InfoLibraryTest, BlankNameOrAddressIsRefused)
{
    // Each pair spoils one value and keeps the other good, so a refusal can be traced to that
    // value. Null strings, blanks and tabs count alike as blank.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("http://h/a")},
        {QStringLiteral("   "), QStringLiteral("http://h/a")},
        {QStringLiteral("名"), QString()},
        {QStringLiteral("名"), QStringLiteral(" \t ")},
    };
    for (const auto& [name, address] : cases)
        EXPECT_FALSE(store(name, address)) << name.toStdString() << "|" << address.toStdString();
    // A refusal must also leave no record behind, which the false result alone would not show.
    EXPECT_EQ(db.countRecords(infoLibrary), 0);
}

TEST_F(InfoLibraryTest, QuotesInAnAddressAreOnlyText)
{
    const QString quotedAddress = QStringLiteral("http://h/it's \"x\" or '1'='1");
    ASSERT_TRUE(store(QStringLiteral("a"), QStringLiteral("http://h/it")));
    ASSERT_TRUE(store(QStringLiteral("b"), quotedAddress));
    EXPECT_EQ(db.countRecords(infoLibrary), 2) << "no match against the other record";
    // The quoted address is found again in full, so c is not stored and the names stay a and b.
    EXPECT_TRUE(store(QStringLiteral("c"), quotedAddress));
    EXPECT_EQ(test::fieldValues(infoLibrary, 1), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(InfoLibraryTest, FailsWithoutTheDatabase)
{
    db.close();
    // Name and address are both filled in, so the closed database is the one reason left for the
    // failure.
    EXPECT_FALSE(store(QStringLiteral("a"), QStringLiteral("http://h/a")));
    EXPECT_NE(db.lastError().code, 0);
}

TEST(ArticleTypeNameTest, CleaningRemovesQuotesAndBlanksAndLowersCase)
{
    // Blanks go from inside the text as well as from its ends: "It's "Big" News" loses three
    // quotes and two blanks and becomes itsbignews. A name made of nothing else becomes empty,
    // which createArticleType reports as Empty.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  My News  "), QStringLiteral("mynews")},
        {QStringLiteral("It's \"Big\" News"), QStringLiteral("itsbignews")},
        {QStringLiteral("科技　新闻 A"), QStringLiteral("科技新闻a")},  // the wide blank of Chinese input too
        {QStringLiteral("\"' '\""), QString()},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(store::cleanArticleTypeName(typed), cleaned) << typed.toStdString();
}

TEST(ArticleTypeNameTest, ListBoxHasItemIgnoresCase)
{
    // Without exact, part of an entry is enough: "News" is found inside mynews. With exact, the
    // whole entry has to match, so the same text is not found.
    const QStringList entries{QStringLiteral("mynews"), QStringLiteral("科技")};
    struct Case {
        QString text;
        bool exact;
        bool found;
    } const cases[] = {
        {QStringLiteral("MYNEWS"), true, true}, {QStringLiteral("News"), true, false},
        {QStringLiteral("News"), false, true},  {QStringLiteral("科技"), true, true},
        {QStringLiteral("体育"), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store::listBoxHasItem(c.text, entries, c.exact), c.found) << c.text.toStdString() << c.exact;
    // An empty text is contained in any string, so it takes the lack of entries to make this
    // false.
    EXPECT_FALSE(store::listBoxHasItem(QString(), {}, false)) << "an empty list box holds nothing";
}

// The steps build on each other: each call relies on the names left by those before it.
TEST_F(InfoLibraryTest, ArticleTypesAreCreatedOnceRenamedAndDeletedByExactName)
{
    EXPECT_EQ(*store::articleTypes(db), QStringList());
    EXPECT_EQ(store::createArticleType(db, QStringLiteral("b")), TypeEdit::Done);
    EXPECT_EQ(store::createArticleType(db, QStringLiteral("a")), TypeEdit::Done);
    EXPECT_EQ(store::createArticleType(db, QStringLiteral("b")), TypeEdit::Exists);
    EXPECT_EQ(store::createArticleType(db, QStringLiteral(" 'B' ")), TypeEdit::Exists) << "the name is cleaned first";
    EXPECT_EQ(store::createArticleType(db, QStringLiteral("\"' '")), TypeEdit::Empty);
    // Renaming keeps the new name as typed. Creating "B" would clean it to b, while here the
    // capital stays, and the delete two lines below therefore finds no b.
    EXPECT_EQ(store::renameArticleType(db, QStringLiteral("b"), QStringLiteral("B")), TypeEdit::Done);
    EXPECT_EQ(store::renameArticleType(db, QStringLiteral("B"), QStringLiteral("  ")), TypeEdit::Empty);
    EXPECT_EQ(store::deleteArticleType(db, QStringLiteral("b")), TypeEdit::Missing) << "names match exactly";
    EXPECT_EQ(*store::articleTypes(db), (QStringList{QStringLiteral("B"), QStringLiteral("a")})) << "table order";

    // Quotes arrive through renaming (or from the main product) and stay plain text.
    const QString quoted = QStringLiteral("O'Brien \"x\" ' OR '1'='1");
    EXPECT_EQ(store::renameArticleType(db, QStringLiteral("a"), quoted), TypeEdit::Done);
    // The two blanks inside the new name survive, again because renaming does not clean.
    EXPECT_EQ(store::renameArticleType(db, quoted, QStringLiteral("我的  类型")), TypeEdit::Done);
    EXPECT_EQ(store::renameArticleType(db, quoted, QStringLiteral("c")), TypeEdit::Missing);
    EXPECT_EQ(*store::articleTypes(db), (QStringList{QStringLiteral("B"), QStringLiteral("我的  类型")}));

    // Gives the delete a quoted name to hit while a second record stands beside it. If the text
    // after the quotes acted as a condition, the other record would go too, and the list below
    // would come out empty.
    EXPECT_EQ(store::renameArticleType(db, QStringLiteral("B"), quoted), TypeEdit::Done);
    EXPECT_EQ(store::deleteArticleType(db, quoted), TypeEdit::Done);
    EXPECT_EQ(store::deleteArticleType(db, quoted), TypeEdit::Missing);
    EXPECT_EQ(*store::articleTypes(db), (QStringList{QStringLiteral("我的  类型")}));

    // Names are cut to the field, for the look-up as well as for the record.
    const QString longName = QString(300, QLatin1Char('n'));
    EXPECT_EQ(store::createArticleType(db, longName), TypeEdit::Done);
    // 300 characters are cut to 255 before the comparison. Looking for all 300 would miss the
    // stored name and create it twice.
    EXPECT_EQ(store::createArticleType(db, longName), TypeEdit::Exists);
    EXPECT_EQ(store::articleTypes(db)->last(), longName.left(255));
}

TEST_F(InfoLibraryTest, ArticleTypesFailWithoutTheirTable)
{
    test::execSql(QStringLiteral("DROP TABLE \"Quorvex_文章类型\""));
    // A failed read gives no value at all, which keeps it apart from the empty list of a table
    // without records.
    EXPECT_FALSE(store::articleTypes(db).has_value());
    EXPECT_EQ(store::createArticleType(db, QStringLiteral("a")), TypeEdit::Failed);
    EXPECT_EQ(store::deleteArticleType(db, QStringLiteral("a")), TypeEdit::Failed);
    // The expected text is a 1 followed directly by SQLite's own message, with no blank between
    // them.
    EXPECT_EQ(db.lastError().text(), QStringLiteral("1no such table: Quorvex_文章类型"));
}
