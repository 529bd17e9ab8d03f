/*
 * Checks how web addresses are picked out of copied text and put into the download list. The first
 * test feeds texts to copiedAddresses alone; the second lets addCopiedAddresses fill a list that
 * already holds an entry, to see which addresses count as new.
 */
#include "QtPrint.h"
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(CopiedAddressesTest, AddressesOfACopiedText)
{
    // A closing bracket belongs to the address only if its opening one does: w_(x) keeps it, while
    // the one after a.zip goes.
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

    // The first address and its space take 15 bytes, so 65,521 spaces make 65,536 in all.
    const QString filler(64 * 1024 - 15, u' ');
    EXPECT_EQ(copiedAddresses(QStringLiteral("http://h/a.zip ") + filler).size(), 1) << "64 KiB exactly";
    EXPECT_TRUE(copiedAddresses(QStringLiteral("http://h/a.zip  ") + filler).isEmpty()) << "one byte over";
    // Three UTF-8 bytes a character put this over the limit, though it has only 32,783 characters.
    EXPECT_TRUE(copiedAddresses(QStringLiteral("http://h/a.zip ") + QString(32 * 1024, u'中')).isEmpty())
        << "measured in bytes";
}

TEST(CopiedAddressesTest, EachNewAddressIsAddedAsAPastedOne)
{
    DownloadList list;
    list.add(QStringLiteral("http://h/held.zip首页"), QStringLiteral("首页"), QStringLiteral("http://h/held.zip"));
    // held.zip is listed under a key that ends in another name, so the address, not the key,
    // decides what is a duplicate.
    EXPECT_EQ(addCopiedAddresses(list, QStringLiteral("http://h/held.zip http://h/new.rar ftp://h/x")), 2);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(2).key, QStringLiteral("http://h/new.rar粘贴网址"));
    EXPECT_EQ(list.item(2).linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(list.item(2).fileType(), QStringLiteral("rar"));
    EXPECT_FALSE(list.item(2).checked);
    EXPECT_EQ(addCopiedAddresses(list, QStringLiteral("again: http://h/new.rar")), 0) << "never twice";
    EXPECT_EQ(list.count(), 3);
}
