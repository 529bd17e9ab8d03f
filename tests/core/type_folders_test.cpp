/*
 * Checks which folder a download is saved to, built from the save folder, the folder of the file's
 * kind and the tree of the address, and that the kinds' extension lists can be edited. The second
 * test changes the lists, writes them to the settings and reads them back, so it relies on
 * settings that hold no earlier choice.
 */
#include "QtPrint.h"
#include "TestHome.h"
#include "core/download/TypeFolders.h"
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(TypeFoldersTest, EachFileGoesBelowTheSaveFolderIntoItsKindsFolderAboveTheTree)
{
    TypeFolders types = TypeFolders::defaults();
    EXPECT_EQ(types.folderFor(QStringLiteral("zip")), QString()) << "off by default";
    types.on = true;
    // The kind's folder comes before the host and path: with the tree on, b.mkv from h/a goes to
    // 视频/h/a/. Case and a leading dot of the extension do not matter, an unlisted or missing one
    // falls to 其他, and ".." steps in the address are dropped, so none climbs out of the save
    // folder.
    const struct {
        const char* url;
        const char* extension;
        bool tree;
        const char* folder;
    } cases[] = {
        {"http://h/a/b.zip", "zip", false, "/s/压缩包/"},
        {"http://h/a/b.ZIP", ".ZIP", false, "/s/压缩包/"},
        {"http://h/a/b.mkv", "mkv", true, "/s/视频/h/a/"},
        {"http://h/m.flac", "flac", true, "/s/音乐/h/"},
        {"http://h/d/r.pdf", "pdf", false, "/s/文档/"},
        {"ftp://h/pub/setup.exe", "exe", true, "/s/程序/h/pub/"},
        {"http://h/p.webp", "webp", false, "/s/图片/"},
        {"http://h/page.htm", "htm", true, "/s/其他/h/"},
        {"http://h/noext", "", false, "/s/其他/"},
        {"http://h/../../x.zip", "zip", true, "/s/压缩包/h/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetFolder(QStringLiteral("/s/"), QString::fromLatin1(c.url), QString::fromLatin1(c.extension),
                               c.tree, types),
                  QString::fromUtf8(c.folder))
            << c.url;
    types.on = false;
    EXPECT_EQ(targetFolder(QStringLiteral("/s/"), QStringLiteral("http://h/a/b.zip"), QStringLiteral("zip"), true, types),
              QStringLiteral("/s/h/a/")) << "the tree alone";
}

TEST(TypeFoldersTest, TheListsAreTheUsersToEdit)
{
    // Spaces, commas and the full-width semicolon all separate. The second zip, the entries with a
    // slash and the overlong one are left out.
    EXPECT_EQ(extensionList(QStringLiteral(" .ZIP, rar；7z  zip ../x a/b 太长了太长了太长了太长了太长了太长了 中文 ")),
              (QStringList{"zip", "rar", "7z", "中文"}));
    EXPECT_FALSE(settings::flag(keys::foldersByType));
    TypeFolders types = TypeFolders::read();
    EXPECT_EQ(types.kinds.size(), 6u);
    EXPECT_EQ(types.kinds[0].folder, QStringLiteral("压缩包"));
    types.on = true;
    // This drops 7z from the only list that held it, so below it falls to 其他.
    types.kinds[0].extensions = {QStringLiteral("zip")};
    types.kinds[1].extensions << QStringLiteral("rar");
    types.write();
    const TypeFolders read = TypeFolders::read();
    EXPECT_TRUE(read.on);
    EXPECT_EQ(read.folderFor(QStringLiteral("rar")), QStringLiteral("视频/")) << "moved by the user";
    EXPECT_EQ(read.folderFor(QStringLiteral("7z")), QStringLiteral("其他/"));
    EXPECT_EQ(settings::read(keys::typeArchives), QStringLiteral("zip"));
}
