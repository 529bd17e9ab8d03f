#include "TestHome.h"
#include "core/download/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;

namespace {
struct Case {
    const char* input;
    const char* expected;
};

// Creates an empty file; the parent folder must exist already. A failed ASSERT returns from this
// helper alone, so the calling test carries on with the file missing.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(PathsTest, FileTitle)
{
    // The title is the part after the last slash, cut at its last dot: "b.tar.gz" gives "b.tar".
    // Without a slash there is no title, and a query goes with the extension, as in "p.asp?id=1"
    // to "p".
    const Case cases[] = {
        {"/a/b.tar.gz", "b.tar"},
        {"/a/", ""},
        {"no-slash.txt", ""},
        {"/a/readme", "readme"},
        {"http://host/dir/p.asp?id=1", "p"},
        {"http://host/f.", "f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFileTitle(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(PathsTest, FileNameFromPath)
{
    const Case cases[] = {
        {"mailto:someone@host", ""},      {"MAILTO:x", ""},       {"c:\\dir\\f.htm", "f.htm"},
        {"http://host/a/b.zip", "b.zip"}, {"http://host/a/", ""}, {"http://host", "host"},
        {"FTP://host/x/y.txt", "y.txt"},  {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFileNameFromPath(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(PathsTest, CleanFileName)
{
    const Case cases[] = {
        {"..a.b..", "a.b"},
        {"a:b*c?.txt", "abc.txt"},
        {"?*.:..", ""},
        {"x\\y/z\"<>|\n\r", "xyz"},
        {"中文 名.zip", "中文 名.zip"},
        {"a\tb\x01\x1f\x7f.txt", "ab.txt"},
        // A link name as a hostile page gives it: C1 controls, a right-to-left override, zero widths.
        {"a\u009b\u0085b\u202Egpj.exe", "abgpj.exe"},
        {"\u200B\u2066\u200D", ""},
        {"\u2066名\u2069.zip", "名.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanFileName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(PathsTest, CleanFileNameCutsAt250BytesWithoutSplittingACharacter)
{
    EXPECT_EQ(cleanFileName(QString(300, QLatin1Char('a'))), QString(250, QLatin1Char('a')));
    // Three bytes each in UTF-8: 83 whole characters fit, the 84th would split.
    EXPECT_EQ(cleanFileName(QString(200, QChar(0x4E2D))), QString(83, QChar(0x4E2D)));
    // A character outside the basic plane (four bytes, two UTF-16 units) is kept whole or dropped whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 248 + 4 bytes is 252, over the limit, so the emoji goes. Counted in UTF-16 units it would be
    // 248 + 2 = 250 and would wrongly fit.
    const QString cut = cleanFileName(QString(248, QLatin1Char('a')) + emoji);
    EXPECT_EQ(cut, QString(248, QLatin1Char('a')));
}

TEST(PathsTest, FileExists)
{
    const QString dir = test::homeDir() + QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    touch(dir + QStringLiteral("/.hidden"));
    touch(dir + QStringLiteral("/a[001].zip"));
    touch(dir + QStringLiteral("/f.txt"));

    EXPECT_FALSE(fileExists(dir + QStringLiteral("/sub"))) << "a folder is not a file";
    EXPECT_TRUE(fileExists(dir + QStringLiteral("/.hidden")));
    EXPECT_TRUE(fileExists(dir + QStringLiteral("/a[001].zip"))) << "[ is part of the name";
    EXPECT_FALSE(fileExists(dir + QStringLiteral("/a[0-9]*.zip")));
    EXPECT_TRUE(fileExists(QStringLiteral("file://") + dir + QStringLiteral("/f.txt")));
    EXPECT_TRUE(fileExists(dir + QStringLiteral("/f.*")));
    EXPECT_TRUE(fileExists(dir + QStringLiteral("/?.txt")));
    EXPECT_FALSE(fileExists(dir + QStringLiteral("/s*"))) << "wildcards match files only";
    EXPECT_FALSE(fileExists(dir + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(fileExists(QStringLiteral("/no/such/dir/*.txt")));
    EXPECT_FALSE(fileExists(QString()));
}

TEST(PathsTest, MakeFolderTreeKeepsTheNamesAsGiven)
{
    const QString root = test::homeDir();
    // These are characters that cleanFileName strips, and a backslash that must stay part of one
    // folder name instead of splitting it.
    const QString named = root + QStringLiteral("/a:b/c*?\"<>|/d../e\\f/");
    EXPECT_EQ(makeFolderTree(named), named);
    EXPECT_TRUE(QFileInfo(named).isDir());
    EXPECT_EQ(makeFolderTree(named), named) << "an existing folder is fine";

    touch(root + QStringLiteral("/file"));
    EXPECT_EQ(makeFolderTree(root + QStringLiteral("/file/sub/")), QString()) << "a file blocks the tree";
}

TEST(PathsTest, TreeFolderIsMadeLevelByLevelAndNeverThroughALink)
{
    const QString save = test::homeDir() + QStringLiteral("/shared/");
    const QString elsewhere = test::homeDir() + QStringLiteral("/elsewhere");
    struct TreeCase {
        const char* what;
        const char* folder;  // below the save folder
        std::function<void()> plant;
        bool made;
    } const cases[] = {
        {"new levels", "h/a/b/", [] {}, true},
        {"levels that are there", "h/a/", [&] { QDir().mkpath(save + QStringLiteral("h/a")); }, true},
        {"an empty level", "h//a/", [] {}, true},
        {"the save folder itself", "", [] {}, true},
        {"a link planted for the host", "h/a/", [&] { QFile::link(elsewhere, save + QStringLiteral("h")); }, false},
        {"a link planted deeper", "h/a/b/",
         [&] {
             QDir().mkpath(save + QStringLiteral("h"));
             QFile::link(elsewhere, save + QStringLiteral("h/a"));
         },
         false},
        {"a link to a file", "h/a/", [&] { QFile::link(elsewhere + QStringLiteral("/f"), save + QStringLiteral("h")); },
         false},
        {"a file", "h/a/", [&] { touch(save + QStringLiteral("h")); }, false},
        {"a level that climbs", "h/../../elsewhere/", [] {}, false},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(save).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(save));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        touch(elsewhere + QStringLiteral("/f"));
        c.plant();
        const QString folder = save + QString::fromLatin1(c.folder);
        const int fd = openTreeFolder(save, folder);
        EXPECT_EQ(fd >= 0, c.made);
        if (fd >= 0) {
            struct stat opened {
            }, named{};
            ASSERT_EQ(::fstat(fd, &opened), 0);
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &named), 0);
            EXPECT_TRUE(S_ISDIR(named.st_mode));
            EXPECT_EQ(opened.st_ino, named.st_ino) << "the descriptor is the folder's";
            ::close(fd);
        }
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"f"})
            << "nothing is made where a link leads";
    }
    EXPECT_LT(openTreeFolder(save, test::homeDir() + QStringLiteral("/other/")), 0) << "only below the save folder";

    // The save folder is the user's choice: a link that names it is followed.
    ASSERT_TRUE(QFile::link(save, test::homeDir() + QStringLiteral("/linked")));
    const int fd =
        openTreeFolder(test::homeDir() + QStringLiteral("/linked/"), test::homeDir() + QStringLiteral("/linked/h/"));
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QFileInfo(save + QStringLiteral("h")).isDir());
}

TEST(PathsTest, BrowseStartFolderPreselectsTheParent)
{
    const QString root = test::homeDir();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/down/files")));
    // The result ends in a slash whether or not the start does. A start that does not exist falls
    // back to "/", not to its nearest existing parent.
    const struct {
        QString start;
        QString expected;
    } cases[] = {
        {root + QStringLiteral("/down/files/"), root + QStringLiteral("/down/")},
        {root + QStringLiteral("/down/files"), root + QStringLiteral("/down/")},
        {root + QStringLiteral("/down/"), root + QStringLiteral("/")},
        {root + QStringLiteral("/gone/sub/"), QStringLiteral("/")},
        {QString(), QStringLiteral("/")},
        {QStringLiteral("   "), QStringLiteral("/")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browseStartFolder(c.start), c.expected) << c.start.toStdString();
}
