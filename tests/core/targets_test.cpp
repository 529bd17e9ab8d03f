/*
 * Checks how a download's place on disk is worked out and how downloads that could claim the same
 * name wait for each other. Extension, name and folder are each cleaned of characters that do not
 * belong in a path, then joined into a path whose last part fits in 255 bytes. A name also yields
 * its families, the file names it may compete for. TargetOrder compares these within a folder to
 * decide which item must wait. The waiting callbacks are handed back to the caller to run.
 */
#include "core/download/TargetOrder.h"
#include "core/download/Targets.h"

#include <gtest/gtest.h>

using namespace quorvex;

// Separators, wildcards, control characters and outer dots are dropped before one dot is put in
// front, so "/../../x" ends as ".x" and cannot lead to another folder. When nothing is left, as
// with "*.*", the result is ".htm". Capitals are kept.
TEST(TargetsTest, ExtensionFromFileType)
{
    const struct {
        const char* fileType;
        const char* extension;
    } cases[] = {
        {"", ".htm"},       {"  ", ".htm"},      {"ZIP", ".ZIP"},      {".gz", ".gz"}, {"htm", ".htm"},
        {"/../../x", ".x"}, {"a/b", ".ab"},      {"*", ".htm"},        {"z?p", ".zp"}, {"*.*", ".htm"},
        {"zip.", ".zip"},   {"z\tip\n", ".zip"}, {"\x7f\x1f", ".htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetExtension(QString::fromUtf8(c.fileType)), QString::fromUtf8(c.extension)) << c.fileType;
}

// A file name is what follows the last slash or backslash, without the query and the last
// extension: f.tar.gz gives f.tar. When nothing usable is left the fixed name 无标题 is used; an
// address ending in a slash does not fall back to the link's name.
TEST(TargetsTest, NameFromLinkOrAddress)
{
    const struct {
        NameSource source;
        const char* url;
        const char* linkName;
        const char* name;
    } cases[] = {
        {NameSource::LinkName, "http://h/x.zip", "a", "a"},
        {NameSource::LinkName, "http://h/x.zip", "??**", "无标题"},
        {NameSource::LinkName, "http://h/x.zip", " ", "无标题"},
        {NameSource::LinkName, "http://h/x.zip", "..新闻:2024..", "新闻2024"},
        {NameSource::FileName, "http://h/dir/", "a", "无标题"},
        {NameSource::FileName, "http://h/f.tar.gz", "a", "f.tar"},
        {NameSource::FileName, "http://h/p.asp?id=1", "a", "p"},
        {NameSource::FileName, "ftp://h/pub/readme", "a", "readme"},
        {NameSource::FileName, "http://h/a\\b.zip", "a", "b"},
        {NameSource::LinkName, "http://h/x.zip", "a\tb\r\nc\x01", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetName(c.source, QString::fromUtf8(c.url), QString::fromUtf8(c.linkName)),
                  QString::fromUtf8(c.name))
            << c.url << ' ' << c.linkName;
}

TEST(TargetsTest, TreeFolderRepeatsHostAndPathInsideTheSaveFolder)
{
    const QString save = QStringLiteral("/s/");
    // Dot segments are dropped, not resolved: a/../../../etc gives a/etc, so the result stays
    // below the save folder. Percent-encoded dots count as dots, and invisible characters go
    // first, since ".\n." would otherwise become ".." after the check. A query is not set apart:
    // the folder ends at the last slash even inside it, and an address within the query replaces
    // the outer one.
    const struct {
        const char* url;
        const char* folder;
    } cases[] = {
        {"http://h/a/b/c.zip", "/s/h/a/b/"},
        {"http://h:8080/c.zip", "/s/h:8080/"},
        {"http://h", "/s/"},
        {"http://h/", "/s/h/"},
        {"http://h/go.asp?u=x/y.zip", "/s/h/go.asp?u=x/"},
        {"http://h/a/../../../etc/x", "/s/h/a/etc/"},
        {"http://h/%2e%2e/%2E./.%2e/x", "/s/h/"},
        {"http://h/./a/", "/s/h/a/"},
        {"http://../../x", "/s/"},
        {"http:///etc/x", "/s//etc/"},
        {"http://h/go?u=http://o/p/q.zip", "/s/o/p/"},
        {"http://h/a\\b\\c.zip", "/s/h/a/b/"},
        {"http://h/..\\..\\x", "/s/h/"},
        {"http://h/a\x01/.\n./b\x7f/c.zip", "/s/h/a/b/"},  // a NUL would cut the path short
        {"http://h/a\u202E/.\u200B./b\xc2\x9b/c.zip", "/s/h/a/b/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treeFolder(save, QString::fromUtf8(c.url)), QString::fromUtf8(c.folder)) << c.url;
}

TEST(TargetsTest, WebPageExtensionsAndNumberedNames)
{
    for (const char* e : {".htm", ".HTML", ".Xml", ".asp", ".xbm", ".php", ".shtm", ".shtml", ".PHP3", ".jsp"})
        EXPECT_TRUE(isWebPageExtension(QString::fromUtf8(e))) << e;
    // The extension must match whole, with its dot and without a trailing space; .aspx does not
    // pass as .asp.
    for (const char* e : {".zip", "htm", ".aspx", ".htm "})
        EXPECT_FALSE(isWebPageExtension(QString::fromUtf8(e))) << e;

    // Numbers are padded to three digits, and longer ones are written in full.
    EXPECT_EQ(numberedPath(QStringLiteral("/s/"), QStringLiteral("a"), 2, QStringLiteral(".zip")),
              QStringLiteral("/s/a[002].zip"));
    EXPECT_EQ(numberedPath(QStringLiteral("/s/"), QStringLiteral("a"), 1000, QStringLiteral(".zip")),
              QStringLiteral("/s/a[1000].zip"));
}

TEST(TargetsTest, NamesAreCutSoTheWholeFileNameFits)
{
    const QString a250(250, QLatin1Char('a'));
    // The limit counts bytes, not characters: 83 characters of 3 bytes plus ".zip" make 253 and
    // fit. With "[001].zip" they would make 258, so one whole character goes, leaving 246 + 9 =
    // 255.
    const QString chinese(83, QChar(0x4E2D));  // 249 bytes
    // The cut to 246 bytes would end this name right behind its dot, which is then dropped as
    // well, leaving 245.
    const QString dotted = QString(245, QLatin1Char('x')) + QStringLiteral(".yyyy");
    const struct {
        QString name;
        int number;  // 0: no number
        QString extension;
        QString fileName;
    } cases[] = {
        {a250, 0, ".zip", a250 + ".zip"},
        {a250, 0, ".shtml", a250.left(249) + ".shtml"},
        {a250, 1, ".zip", a250.left(246) + "[001].zip"},
        {a250, 1000, ".zip", a250.left(245) + "[1000].zip"},
        {chinese, 0, ".zip", chinese + ".zip"},
        {chinese, 1, ".zip", chinese.left(82) + "[001].zip"},
        {dotted, 1, ".zip", QString(245, QLatin1Char('x')) + "[001].zip"},  // no dot left at the cut
        {"a.b", 1, ".zip", "a.b[001].zip"},
    };
    for (const auto& c : cases) {
        const QString path = c.number == 0 ? targetPath(QStringLiteral("/s/"), c.name, c.extension)
                                           : numberedPath(QStringLiteral("/s/"), c.name, c.number, c.extension);
        EXPECT_EQ(path, QStringLiteral("/s/") + c.fileName) << c.name.size() << ' ' << c.number;
    }
    // A file type of 250 bytes would leave no room for the name, and numbered, pass 255 bytes.
    const QString longType = targetExtension(QString(250, QLatin1Char('t')));
    // The extension is held to 128 bytes with its dot. With the 6 bytes of "[1000]" that leaves
    // 255 - 6 - 128 = 121 for the name.
    EXPECT_EQ(longType, QLatin1Char('.') + QString(127, QLatin1Char('t')));
    EXPECT_EQ(numberedPath(QStringLiteral("/s/"), a250, 1000, longType),
              QStringLiteral("/s/") + a250.left(255 - 6 - 128) + QStringLiteral("[1000]") + longType);
}

TEST(TargetsTest, FoldersAndFamiliesOfNames)
{
    // Two spellings of one folder must give one key, or items saving there would not see each
    // other. Capitals still tell folders apart.
    EXPECT_EQ(targetFolderKey(QStringLiteral("/s/a//b/")), targetFolderKey(QStringLiteral("/s/a/b/")));
    EXPECT_EQ(targetFolderKey(QStringLiteral("/s/a/./b/")), targetFolderKey(QStringLiteral("/s/a/b")));
    EXPECT_NE(targetFolderKey(QStringLiteral("/s/a/b/")), targetFolderKey(QStringLiteral("/s/a/B/")));
    const struct {
        const char* name;
        // The file's own name comes first, then the name it has without its last number. Just one
        // number is taken off: a[001][002] belongs to a[001], not to a.
        QStringList families;
    } cases[] = {
        {"a", {"a.zip"}},
        {"a[001]", {"a[001].zip", "a.zip"}},
        {"a[1000]", {"a[1000].zip", "a.zip"}},
        {"a[01]", {"a[01].zip"}},  // not a number the clash policy writes
        {"a[001][002]", {"a[001][002].zip", "a[001].zip"}},
        {"[001]", {"[001].zip", ".zip"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetFamilies(QString::fromUtf8(c.name), QStringLiteral(".zip")), c.families) << c.name;
}

// Items settle in the order they started, each after the items before it that could take its name.
TEST(TargetOrderTest, AnItemWaitsForTheItemsBeforeItThatCouldTakeItsName)
{
    // Items are known by the number enter returns, and a blocker of 0 means that nothing stands in
    // the way.
    TargetOrder order;
    const QString f = QStringLiteral("/s"), g = QStringLiteral("/t");
    const int a = order.enter(f, targetFamilies(QStringLiteral("a"), QStringLiteral(".zip")));
    // No families means the name is not known yet, so this item holds up later ones in the same
    // folder until it is described or leaves.
    const int unnamed = order.enter(g, {});
    // Its families are a[001].zip and a.zip; the second is shared with the first item, which is
    // why it has to wait.
    const int numbered = order.enter(f, targetFamilies(QStringLiteral("a[001]"), QStringLiteral(".zip")));
    const int b = order.enter(f, targetFamilies(QStringLiteral("b"), QStringLiteral(".zip")));
    const int inG = order.enter(g, targetFamilies(QStringLiteral("b"), QStringLiteral(".zip")));
    const int again = order.enter(f, targetFamilies(QStringLiteral("a"), QStringLiteral(".zip")));

    EXPECT_EQ(order.blocker(a), 0) << "the first goes at once";
    EXPECT_EQ(order.blocker(numbered), a) << "a may become a[001]";
    EXPECT_EQ(order.blocker(b), 0) << "another name in the same folder";
    EXPECT_EQ(order.blocker(inG), unnamed) << "a name still unknown may be any";
    EXPECT_EQ(order.blocker(again), a);

    int woken = 0;
    // The callback is kept with the item waited for, and runs when the caller gets it back from
    // describe or leave.
    order.waitFor(order.blocker(numbered), [&] { ++woken; });
    order.waitFor(order.blocker(inG), [&] { ++woken; });
    // Describing the item releases those waiting for it, whether or not the new name still
    // clashes, so a woken item has to ask for its blocker again. The callback waiting for a is not
    // among them.
    for (auto& then : order.describe(unnamed, targetFamilies(QStringLiteral("c"), QStringLiteral(".zip"))))
        then();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(order.blocker(inG), 0) << "named now, and another name";
    for (auto& then : order.leave(a))
        then();
    EXPECT_EQ(woken, 2);
    EXPECT_EQ(order.blocker(numbered), 0);
    EXPECT_EQ(order.blocker(again), numbered) << "a[001] is of the family a, and was there first";
    order.leave(numbered);
    EXPECT_EQ(order.blocker(again), 0);
    EXPECT_TRUE(order.leave(numbered).empty()) << "leaving twice is nothing";
}
