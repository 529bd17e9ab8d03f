#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "core/probe/UrlRoutines.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(UrlRoutinesTest, FileType)
{
    const struct {
        const char* url;
        const char* type;
    } cases[] = {
        {"http://host/dir/file.zip", "zip"},
        {"http://host/show.asp?id=3", "asp"},
        {"http://host/index.html#top", "html"},
        {"http://host", ""},
        {"http://host/", ""},
        {"http://host/readme", ""},
        {"http://host/go.asp?url=http://other/x.zip", "asp"},
        {"http://host/file.download", ""},
        {"http://host/a.b/c", ""},
        {"ftp://host/pub/f.TAR.GZ", "GZ"},
        {"host/dir/x.rar", "rar"},
        {"http://host/x.zip\n", "zip"},
        {"http://host/a.  mp3  ", "mp3"},
        {"http://host/p.php3'x", "php3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlFileType(QString::fromUtf8(c.url)), QString::fromUtf8(c.type)) << c.url;
}

TEST(UrlRoutinesTest, PasteAddsOneUncheckedItemPerAddress)
{
    DownloadList list;
    EXPECT_EQ(pasteUrl(list, QStringLiteral("no address here")), 0);
    EXPECT_EQ(pasteUrl(list, QStringLiteral("  http://h/a.zip\n")), 1);
    const DownloadItem& item = list.item(1);
    EXPECT_EQ(item.linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(item.url(), QStringLiteral("http://h/a.zip\n")) << "only blanks are trimmed";
    EXPECT_EQ(item.fileType(), QStringLiteral("zip"));
    EXPECT_EQ(item.key, QStringLiteral("http://h/a.zip\n粘贴网址"));
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(item.state(), QString());

    EXPECT_EQ(pasteUrl(list, QStringLiteral("http://h/a.zip\n")), 0) << "the same address twice";
    EXPECT_EQ(pasteUrl(list, QStringLiteral("http://h/1.zip\nhttp://h/2.zip")), 2) << "two lines are one item";
    EXPECT_EQ(list.count(), 2);
}
