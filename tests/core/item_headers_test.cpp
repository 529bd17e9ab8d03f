/*
 * Tests the table that keeps what a download item brought along, such as its headers, referrer and
 * folder, and the request lines made from it. A row is known by its key, the URL followed directly
 * by the link name. writeItemExtras keeps a batch whole or not at all and refuses it if one row
 * breaks the rules that whyRefused explains; readItemExtras leaves out rows that break them.
 * requestHeaderLines then picks the lines that may go to a given URL. The tests start from the
 * valid row of pushed and change one thing at a time.
 */
#include "StoreFiles.h"
#include "core/store/Database.h"
#include "core/store/ItemHeaders.h"

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::store;

namespace {
// Gives a row that passes all the rules, with paused left at its default. The key is worked out
// here once, so a test that changes url or linkName afterwards must set the key again or the row
// is refused.
ItemExtras pushed(const QString& url, const QString& name = QStringLiteral("名称"))
{
    ItemExtras item;
    item.key = url + name;
    item.url = url;
    item.linkName = name;
    item.fileType = QStringLiteral("zip");
    item.headers = {QStringLiteral("Cookie: sid=1; lang=zh"), QStringLiteral("X-Token:\tabc")};
    item.referrer = QStringLiteral("http://pan.example/share?id=1");
    item.userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64)");
    item.gid = QStringLiteral("00ff00ff00ff00ff");
    item.dir = QStringLiteral("/home/u/下载/");
    item.out = QStringLiteral("文件.zip");
    item.options = QStringLiteral("{\"split\":\"4\"}");
    return item;
}

// Compares field by field so that a failure names the field. A field added to ItemExtras has to be
// added here too, or its loss in the table would go unnoticed.
void expectSame(const ItemExtras& a, const ItemExtras& b)
{
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.url, b.url);
    EXPECT_EQ(a.linkName, b.linkName);
    EXPECT_EQ(a.fileType, b.fileType);
    EXPECT_EQ(a.headers, b.headers);
    EXPECT_EQ(a.referrer, b.referrer);
    EXPECT_EQ(a.userAgent, b.userAgent);
    EXPECT_EQ(a.gid, b.gid);
    EXPECT_EQ(a.dir, b.dir);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.paused, b.paused);
    EXPECT_EQ(a.options, b.options);
}

// Keeps the order of the rows, so one comparison checks which rows there are and where they stand.
QStringList keysOf(const std::vector<ItemExtras>& rows)
{
    QStringList keys;
    for (const ItemExtras& row : rows)
        keys << row.key;
    return keys;
}
}  // namespace

TEST(ItemHeadersTest, RowsComeBackWholeInTheOrderFirstKept)
{
    Database db;
    test::openDatabase(db);
    auto none = readItemExtras(db);
    ASSERT_TRUE(none) << "no table yet reads as no rows";
    EXPECT_TRUE(none->empty());
    // Asking for one row that is not there gives no value, whereas the list is a value that
    // happens to be empty. Removing an unknown key counts as done, even before there is a table.
    EXPECT_FALSE(readItemExtras(db, QStringLiteral("x")));
    EXPECT_TRUE(removeItemExtras(db, {QStringLiteral("x")}));

    ItemExtras a = pushed(QStringLiteral("http://a.example/1.zip"));
    ItemExtras b = pushed(QStringLiteral("http://b.example/2.zip"));
    // Empty headers and an empty gid are valid and must come back empty.
    b.headers.clear();
    b.gid.clear();
    b.paused = true;
    // Without a link name the key is the URL alone.
    ItemExtras c = pushed(QStringLiteral("ftp://c.example/3.zip"), QString());
    ASSERT_TRUE(writeItemExtras(db, {a, b, c})) << db.lastError().text().toStdString();

    // Written again, a row keeps its place.
    a.headers = QStringList{QStringLiteral("Cookie: sid=2")};
    a.paused = true;
    ASSERT_TRUE(writeItemExtras(db, {a}));
    auto rows = readItemExtras(db);
    ASSERT_TRUE(rows);
    // The keys are asserted first because the lines below index three rows.
    ASSERT_EQ(keysOf(*rows), (QStringList{a.key, b.key, c.key}));
    expectSame((*rows)[0], a);
    expectSame((*rows)[1], b);
    expectSame((*rows)[2], c);
    auto one = readItemExtras(db, b.key);
    ASSERT_TRUE(one);
    expectSame(*one, b);

    // A key that was not kept must not stop the removal of the one beside it.
    ASSERT_TRUE(removeItemExtras(db, {a.key, QStringLiteral("never kept")}));
    rows = readItemExtras(db);
    ASSERT_TRUE(rows);
    EXPECT_EQ(keysOf(*rows), (QStringList{b.key, c.key}));

    // A second connection, as the next start has, sees what the first kept.
    Database again;
    test::openDatabase(again);
    EXPECT_EQ(keysOf(*readItemExtras(again)), (QStringList{b.key, c.key}));
}

TEST(ItemHeadersTest, ARowWrittenAgainHoldsWhateverChangedAndOnlyItsLastWriteInABatch)
{
    // Each row changes one field and the list leaves out url and linkName, since they make up the
    // key and changing them would mean another row. "nothing" covers a row written again exactly
    // as it was.
    const struct {
        const char* what;
        void (*change)(ItemExtras&);
    } cases[] = {
        {"nothing", [](ItemExtras&) {}},
        {"the file type", [](ItemExtras& i) { i.fileType = QStringLiteral("rar"); }},
        {"a header", [](ItemExtras& i) { i.headers[0] = QStringLiteral("Cookie: sid=2"); }},
        {"the headers gone", [](ItemExtras& i) { i.headers.clear(); }},
        {"the referrer", [](ItemExtras& i) { i.referrer = QStringLiteral("http://pan.example/share?id=2"); }},
        {"the user agent", [](ItemExtras& i) { i.userAgent.clear(); }},
        {"the gid", [](ItemExtras& i) { i.gid = QStringLiteral("1111222233334444"); }},
        {"the folder", [](ItemExtras& i) { i.dir = QStringLiteral("/srv/共享/"); }},
        {"the file name", [](ItemExtras& i) { i.out = QStringLiteral("另一个.zip"); }},
        {"paused", [](ItemExtras& i) { i.paused = true; }},
        {"the options", [](ItemExtras& i) { i.options.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Database db;
        test::openDatabase(db);
        const ItemExtras first = pushed(QStringLiteral("http://a.example/1.zip"));
        const ItemExtras other = pushed(QStringLiteral("http://b.example/2.zip"));
        ASSERT_TRUE(writeItemExtras(db, {first, other}));
        ItemExtras changed = first;
        c.change(changed);
        const ItemExtras fresh = pushed(QStringLiteral("http://c.example/3.zip"));
        ItemExtras twice = fresh;
        twice.referrer = QStringLiteral("http://pan.example/later");
        // The batch puts other before changed, the reverse of how they were first written, yet the
        // stored order must hold. fresh and twice share a key, so the four items end as three
        // rows, the last with the values of twice.
        ASSERT_TRUE(writeItemExtras(db, {other, changed, fresh, twice}));
        const auto rows = readItemExtras(db);
        ASSERT_TRUE(rows);
        ASSERT_EQ(keysOf(*rows), (QStringList{first.key, other.key, fresh.key}));
        expectSame((*rows)[0], changed);
        expectSame((*rows)[1], other);
        expectSame((*rows)[2], twice);
    }
}

TEST(ItemHeadersTest, ARowOutsideTheRulesIsRefusedAndNothingOfItsBatchIsKept)
{
    // Takes any callable, so that one case can capture longLine. Starting from a valid row each
    // time leaves the change as the only reason for a refusal.
    const auto with = [](auto change) {
        ItemExtras item = pushed(QStringLiteral("http://a.example/1.zip"));
        change(item);
        return item;
    };
    // The name and its separator add 8 characters to a value that already fills the limit.
    const QString longLine = QStringLiteral("X-Long: ") + QString(itemLimits::lineLength, QLatin1Char('a'));
    // The headers refused by name are well formed; they are refused because they speak of the
    // request or connection itself, and "range" shows that case does not matter. One gid has the
    // right length and a wrong digit, the other the right digits and a wrong length. "no URL" also
    // sets the key to the link name, so that the key rule still holds and the missing URL is what
    // counts.
    const struct {
        const char* what;
        ItemExtras item;
    } cases[] = {
        {"CR LF inside a header",
         with([](ItemExtras& i) { i.headers << QStringLiteral("Cookie: a=1\r\nHost: evil"); })},
        {"a lone LF inside a header", with([](ItemExtras& i) { i.headers << QStringLiteral("Cookie: a=1\nX: 2"); })},
        {"NUL inside a header", with([](ItemExtras& i) { i.headers << QStringLiteral("Cookie: a") + QChar(0); })},
        {"CR LF in the referrer", with([](ItemExtras& i) { i.referrer = QStringLiteral("http://a/\r\nX: 1"); })},
        {"LF in the user agent", with([](ItemExtras& i) { i.userAgent = QStringLiteral("UA\nX: 1"); })},
        {"no colon", with([](ItemExtras& i) { i.headers << QStringLiteral("Cookie a=1"); })},
        {"an empty name", with([](ItemExtras& i) { i.headers << QStringLiteral(": a=1"); })},
        {"a space in the name", with([](ItemExtras& i) { i.headers << QStringLiteral("Co okie: a=1"); })},
        {"a line too long", with([&](ItemExtras& i) { i.headers << longLine; })},
        {"a Host header", with([](ItemExtras& i) { i.headers << QStringLiteral("Host: other.example"); })},
        {"a Range header", with([](ItemExtras& i) { i.headers << QStringLiteral("range: bytes=0-1"); })},
        {"an If-Range header", with([](ItemExtras& i) { i.headers << QStringLiteral("If-Range: \"x\""); })},
        {"a Content-Length header", with([](ItemExtras& i) { i.headers << QStringLiteral("Content-Length: 5"); })},
        {"a Transfer-Encoding header",
         with([](ItemExtras& i) { i.headers << QStringLiteral("Transfer-Encoding: chunked"); })},
        {"a Connection header", with([](ItemExtras& i) { i.headers << QStringLiteral("Connection: upgrade"); })},
        {"too many headers", with([](ItemExtras& i) {
             // The <= adds one line more than the limit, on top of the two that pushed already
             // gives.
             for (int n = 0; n <= itemLimits::headers; ++n)
                 i.headers << QStringLiteral("X-%1: 1").arg(n);
         })},
        {"a gid that is not 16 hex digits", with([](ItemExtras& i) { i.gid = QStringLiteral("00ff00ff00ff00fg"); })},
        {"a short gid", with([](ItemExtras& i) { i.gid = QStringLiteral("00ff"); })},
        {"a key that is not URL and name", with([](ItemExtras& i) { i.key = QStringLiteral("other"); })},
        {"no URL", with([](ItemExtras& i) { i.url.clear(), i.key = i.linkName; })},
        {"a line break in the file name", with([](ItemExtras& i) { i.out = QStringLiteral("a\nb"); })},
        {"a control character in the folder", with([](ItemExtras& i) { i.dir = QStringLiteral("/tmp/\x1b[2J"); })},
    };
    Database db;
    test::openDatabase(db);
    const ItemExtras good = pushed(QStringLiteral("http://good.example/ok.zip"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(whyRefused(c.item).isEmpty());
        QString why;
        // good comes first in the batch, so writing row by row would leave it behind; the read
        // below must find nothing.
        EXPECT_FALSE(writeItemExtras(db, {good, c.item}, &why));
        EXPECT_FALSE(why.isEmpty());
        auto rows = readItemExtras(db);
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->empty());
    }
    // Shows that the batches above failed because of the other row and not because of this one.
    EXPECT_TRUE(whyRefused(good).isEmpty());
}

TEST(ItemHeadersTest, ARowAnotherProgramWroteOutsideTheRulesIsNotUsed)
{
    Database db;
    test::openDatabase(db);
    // A first proper write makes the table, which the raw INSERT below needs.
    ASSERT_TRUE(writeItemExtras(db, {pushed(QStringLiteral("http://a.example/1.zip"))}));
    // The key matches the URL and name, so the line break in the header is the rule broken. It is
    // built with char() because SQL strings have no escapes. There is no column list: the twelve
    // values follow the order of the table's columns, and a new column needs a value here too.
    test::execSql(QStringLiteral("INSERT INTO \"Quorvex_请求头\" VALUES ('http://b/名称', 'http://b/', '名称', '', "
                                 "'Cookie: a' || char(13) || char(10) || 'Host: evil', '', '', '', '', '', 0, '')"));
    auto rows = readItemExtras(db);
    ASSERT_TRUE(rows);
    // One bad row is skipped and does not make the whole read fail, so the user's other items stay
    // usable.
    EXPECT_EQ(keysOf(*rows), QStringList{QStringLiteral("http://a.example/1.zip名称")});
    EXPECT_FALSE(readItemExtras(db, QStringLiteral("http://b/名称")));
}

TEST(ItemHeadersTest, ARequestSendsTheReferrerTheUserAgentAndItsLinesAndItsCookiesOnlyToItsOwnSite)
{
    ItemExtras item = pushed(QStringLiteral("https://pan.example/f/1.zip"));
    // In lower case on purpose: the line must be known as a login whatever its case.
    item.headers << QStringLiteral("authorization: Basic YTpi");
    // The order is fixed: referrer, user agent, then the item's own lines as they were kept, with
    // the tab in X-Token untouched.
    const QList<QByteArray> all{"Referer: http://pan.example/share?id=1", "User-Agent: Mozilla/5.0 (X11; Linux x86_64)",
                                "Cookie: sid=1; lang=zh", "X-Token:\tabc", "authorization: Basic YTpi"};
    // Leaves out the Cookie and authorization lines, at 2 and 4; the referrer, the user agent and
    // X-Token go to other sites as well.
    const QList<QByteArray> withoutLogin{all[0], all[1], all[3]};
    // The same site means the same scheme, host and port. The path may differ and the case of
    // scheme and host does not count, but http in place of https, another host, or port 8443 in
    // place of the default each lose the login lines.
    const struct {
        const char* url;
        QList<QByteArray> lines;
    } cases[] = {
        {"", all},
        {"https://pan.example/f/1.zip", all},
        {"HTTPS://PAN.example/other/2.zip", all},
        {"https://cdn.example/f/1.zip", withoutLogin},
        {"http://pan.example/f/1.zip", withoutLogin},
        {"https://pan.example:8443/f/1.zip", withoutLogin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(requestHeaderLines(item, QString::fromUtf8(c.url)), c.lines);
    }
    ItemExtras bare = pushed(QStringLiteral("http://a.example/1.zip"));
    bare.headers.clear();
    bare.referrer.clear();
    bare.userAgent.clear();
    EXPECT_TRUE(requestHeaderLines(bare).isEmpty()) << "nothing of its own: the run's own headers";
}
