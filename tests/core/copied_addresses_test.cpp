/*
 * Covers the two ways an address enters the download list from text. copiedAddresses picks http,
 * https and ftp addresses out of arbitrary text, and addCopiedAddresses puts those not yet listed
 * into a DownloadList. pasteUrl instead takes the whole text as one address and encodes its
 * invisible characters, where the first way ends the address at them. Both give the entry the link
 * name 粘贴网址, which is also the tail of its key.
 */
#include "QtPrint.h"
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(CopiedAddressesTest, AddressesOfACopiedText)
{
    const struct {
        const char* copied;
        QStringList addresses;
    } cases[] = {
        {"http://h/a.zip", {"http://h/a.zip"}},
        {"see HTTPS://h/a?b=1&c=2#x and ftp://u@h/p/b.pdf.", {"HTTPS://h/a?b=1&c=2#x", "ftp://u@h/p/b.pdf"}},
        {"下载：http://h/文件.zip，以及http://h/b.zip。", {"http://h/文件.zip", "http://h/b.zip"}},
        {"<a href=\"http://h/a.htm\">x</a> 'ftp://h/q'", {"http://h/a.htm", "ftp://h/q"}},
        {"(see http://h/a.zip) [http://h/w_(x)]", {"http://h/a.zip", "http://h/w_(x)"}},
        {"http://h/a.zip\nhttp://h/a.zip\r\nhttp://h/c.zip", {"http://h/a.zip", "http://h/c.zip"}},
        {"mailto:a@h file:///etc/passwd javascript://x news://h", {}},
        {"xhttp://h/a http:// ftp://.", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copiedAddresses(QString::fromUtf8(c.copied)), c.addresses) << c.copied;

    const QString filler(64 * 1024 - 15, u' ');
    EXPECT_EQ(copiedAddresses(QStringLiteral("http://h/a.zip ") + filler).size(), 1) << "64 KiB exactly";
    EXPECT_TRUE(copiedAddresses(QStringLiteral("http://h/a.zip  ") + filler).isEmpty()) << "one byte over";
    // 15 + 32768 characters are well below 65536, but 中 takes three bytes in UTF-8, which makes
    // 98319 bytes.
    EXPECT_TRUE(copiedAddresses(QStringLiteral("http://h/a.zip ") + QString(32 * 1024, u'中')).isEmpty())
        << "measured in bytes";
}

TEST(CopiedAddressesTest, EachNewAddressIsAddedAsAPastedOne)
{
    DownloadList list;
    // Listed under another link name, so its key differs from the one a paste would give. It is
    // still recognised below, which shows that duplicates are found by address and not by key.
    list.add(QStringLiteral("http://h/held.zip首页"), QStringLiteral("首页"), QStringLiteral("http://h/held.zip"));
    EXPECT_EQ(addCopiedAddresses(list, QStringLiteral("http://h/held.zip http://h/new.rar ftp://h/x")), 2);
    ASSERT_EQ(list.count(), 3);
    // Items count from 1: the held address is item 1, and the new ones follow in text order.
    EXPECT_EQ(list.item(2).key, QStringLiteral("http://h/new.rar粘贴网址"));
    EXPECT_EQ(list.item(2).linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(list.item(2).fileType(), QStringLiteral("rar"));
    EXPECT_FALSE(list.item(2).checked);
    EXPECT_EQ(addCopiedAddresses(list, QStringLiteral("again: http://h/new.rar")), 0) << "never twice";
    EXPECT_EQ(list.count(), 3);
}

// The clipboard watch takes an address out of Chinese text as a reader sees it there.
TEST(CopiedAddressesTest, AnAddressEndsWhereChineseTextEndsIt)
{
    // Punctuation, wide spaces and emoji end an address, while letters of any script do not. After
    // a control or invisible character the rest is dropped, not joined on: "b\x07.zip" gives "b".
    const struct {
        const char* copied;
        QStringList addresses;
    } cases[] = {
        {"下载地址：http://x.cn/a.zip　密码：1234", {"http://x.cn/a.zip"}},
        {"网址:http://x.cn/a.zip，提取码：ab12", {"http://x.cn/a.zip"}},
        {"http://x.cn/a.zip\u00A0说明 http://x.cn/b.zip\u2003em\u202Fx", {"http://x.cn/a.zip", "http://x.cn/b.zip"}},
        {"http://x.cn/a.zip：http://x.cn/b.zip。http://x.cn/c.zip；http://x.cn/d.zip！http://x.cn/e.zip？",
         {"http://x.cn/a.zip", "http://x.cn/b.zip", "http://x.cn/c.zip", "http://x.cn/d.zip", "http://x.cn/e.zip"}},
        {"【http://x.cn/a.zip】「http://x.cn/b.zip」《http://x.cn/c.zip》（http://x.cn/d.zip）",
         {"http://x.cn/a.zip", "http://x.cn/b.zip", "http://x.cn/c.zip", "http://x.cn/d.zip"}},
        {"“http://x.cn/a.zip”‘http://x.cn/b.zip’、http://x.cn/c.zip……",
         {"http://x.cn/a.zip", "http://x.cn/b.zip", "http://x.cn/c.zip"}},
        {"<http://x.cn/a.zip> \"http://x.cn/b.zip\" 'http://x.cn/c.zip' `http://x.cn/d.zip`",
         {"http://x.cn/a.zip", "http://x.cn/b.zip", "http://x.cn/c.zip", "http://x.cn/d.zip"}},
        {"http://x.cn/a.zip😀好 http://x.cn/b.zip￥5", {"http://x.cn/a.zip", "http://x.cn/b.zip"}},
        // Letters of any script belong to the address.
        {"http://例子.中国/资料/文件.zip 下载", {"http://例子.中国/资料/文件.zip"}},
        // Controls and invisible characters end it too: none reaches the list raw.
        {"http://x.cn/a.zip\x1b[0m http://x.cn/b\x07.zip", {"http://x.cn/a.zip", "http://x.cn/b"}},
        {"ftp://x.cn/a\u200B.zip http://x.cn/b\u202E.zip http://x.cn/c\xc2\x85.zip",
         {"ftp://x.cn/a", "http://x.cn/b", "http://x.cn/c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copiedAddresses(QString::fromUtf8(c.copied)), c.addresses) << c.copied;
}

// A pasted, dropped or handed-over address keeps what it asks the server for, but no ESC, BEL,
// DEL, C1 control, bidirectional override or zero-width character raw; a line break stays, as
// the paste keeps the whole text.
TEST(CopiedAddressesTest, InvisibleCharactersOfAPastedAddressAreEncoded)
{
    // Each hidden character becomes the %XX of its UTF-8 bytes, so U+202E turns into %E2%80%AE.
    // Visible text such as 文件 stays as it is, and blanks around the address are trimmed.
    const struct {
        const char* pasted;
        const char* url;
        const char* type;
    } cases[] = {
        {"http://h/a\x1b[31m.zip", "http://h/a%1B[31m.zip", "zip"},
        {" http://h/a\x07\x7f\xc2\x85\xc2\x9b.rar ", "http://h/a%07%7F%C2%85%C2%9B.rar", "rar"},
        {"http://h/\u202Egpj.exe", "http://h/%E2%80%AEgpj.exe", "exe"},
        {"http://h/a\u200B\uFEFF.zip", "http://h/a%E2%80%8B%EF%BB%BF.zip", "zip"},
        {"http://h/文件.zip", "http://h/文件.zip", "zip"},
        {"http://h/a.zip\n", "http://h/a.zip\n", "zip"},
    };
    for (const auto& c : cases) {
        DownloadList list;
        // The list is new for each case, so the entry is number 1. Its key is built from the
        // encoded address, not from the pasted text.
        const int index = pasteUrl(list, QString::fromUtf8(c.pasted));
        ASSERT_EQ(index, 1) << c.pasted;
        EXPECT_EQ(list.item(index).url(), QString::fromUtf8(c.url)) << c.pasted;
        EXPECT_EQ(list.item(index).key, QString::fromUtf8(c.url) + QStringLiteral("粘贴网址")) << c.pasted;
        EXPECT_EQ(list.item(index).fileType(), QString::fromUtf8(c.type)) << c.pasted;
    }
}
