#include "QtPrint.h"
#include "core/list/DownloadList.h"
#include "core/list/NewAddresses.h"

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
struct Row {
    const char* name;
    const char* url;
};

DownloadList listOf(const std::vector<Row>& rows)
{
    DownloadList list;
    for (const Row& r : rows) {
        const QString url = QString::fromUtf8(r.url);
        const QString name = QString::fromUtf8(r.name);
        list.add(url + name, name, url, QStringLiteral("zip"));
    }
    return list;
}

std::vector<std::pair<int, QString>> updates(const AddressMatch& match)
{
    std::vector<std::pair<int, QString>> out;
    for (const AddressUpdate& u : match.updates)
        out.emplace_back(u.index, u.url);
    return out;
}
}  // namespace

TEST(NewAddressesTest, EachNewAddressGoesToTheItemOfItsFileElseOfItsName)
{
    const std::vector<Row> rows{
        {"第一集", "https://cdn.example/v/ep01.mp4?sign=old&t=1"},
        {"第二集", "https://cdn.example/v/ep02.mp4?sign=old&t=1"},
        {"资料", "https://pan.example/download?fid=1&sign=old"},
        {"手册", "https://pan.example/download?fid=2&sign=old"},
        {"setup", "https://old.example/setup.exe"},
        {"setup", "https://mirror.example/pub/setup.exe"},
        {"空格 名", "https://h.example/a%20b.iso"},
    };
    using Updates = std::vector<std::pair<int, QString>>;
    const struct {
        const char* what;
        QString pasted;
        Updates updates;
        QStringList unmatched;
    } cases[] = {
        {"by the file's name, the query aside",
         "https://cdn2.example/v/ep02.mp4?sign=new&t=2\r\nhttps://cdn2.example/v/ep01.mp4?sign=new\n",
         {{2, "https://cdn2.example/v/ep02.mp4?sign=new&t=2"}, {1, "https://cdn2.example/v/ep01.mp4?sign=new"}},
         {}},
        {"the same file twice: the link name given tells which",
         "https://pan.example/download?fid=2&sign=new\t手册",
         {{4, "https://pan.example/download?fid=2&sign=new"}},
         {}},
        {"the same file twice and no name",
         "https://pan.example/download?fid=9&sign=new",
         {},
         {"https://pan.example/download?fid=9&sign=new"}},
        {"no file of that name: the name it would be given",
         "https://new.example/get?id=1\t资料\nhttps://x.example/第一集",
         {{3, "https://new.example/get?id=1"}, {1, "https://x.example/第一集"}},
         {}},
        {"two items of that file and name", "https://new.example/setup.exe", {}, {"https://new.example/setup.exe"}},
        {"an item takes one address",
         "https://a.example/ep01.mp4\nhttps://b.example/ep01.mp4",
         {{1, "https://a.example/ep01.mp4"}},
         {"https://b.example/ep01.mp4"}},
        {"one of two items taken, the other is then the one",
         "https://pan.example/download?fid=1\t资料\nhttps://pan.example/download?fid=2\t手册",
         {{3, "https://pan.example/download?fid=1"}, {4, "https://pan.example/download?fid=2"}},
         {}},
        {"names compared decoded", "https://n.example/a b.iso", {{7, "https://n.example/a b.iso"}}, {}},
        {"blank lines pass, a line that is no address does not match", "\n  \nep01.mp4\n", {}, {"ep01.mp4"}},
        {"nothing answers", "https://h.example/other.zip\tnone", {}, {"https://h.example/other.zip\tnone"}},
    };
    for (const auto& c : cases) {
        const DownloadList list = listOf(rows);
        const AddressMatch match = matchNewAddresses(list, c.pasted);
        EXPECT_EQ(updates(match), c.updates) << c.what;
        EXPECT_EQ(match.unmatched, c.unmatched) << c.what;
        EXPECT_TRUE(match.refused.isEmpty()) << c.what;
    }
}

TEST(NewAddressesTest, GivenAddressesKeepTheItemsKeyNameStateAndMark)
{
    DownloadList list = listOf({{"甲", "https://cdn.example/a.zip?sign=old"}, {"乙", "https://cdn.example/b.zip"}});
    list.setSubItem(1, StateColumn, QStringLiteral("无法下载"));
    list.setChecked(2, true);
    const QString oldKey = list.item(1).key;
    const AddressMatch match =
        matchNewAddresses(list, QStringLiteral("https://cdn2.example/a.zip?sign=new\nhttps://cdn.example/b.zip"));
    EXPECT_EQ(giveNewAddresses(list, match.updates), 1) << "the second is the same address";
    EXPECT_EQ(list.item(1).url(), QStringLiteral("https://cdn2.example/a.zip?sign=new"));
    EXPECT_EQ(list.item(1).fileType(), QStringLiteral("zip"));
    EXPECT_EQ(list.item(1).key, oldKey);
    EXPECT_EQ(list.item(1).linkName, QStringLiteral("甲"));
    EXPECT_EQ(list.item(1).state(), QStringLiteral("无法下载"));
    EXPECT_FALSE(list.item(1).checked);
    EXPECT_TRUE(list.item(2).checked);
}

TEST(NewAddressesTest, ATextPastTheBoundIsNotRead)
{
    const DownloadList list = listOf({{"甲", "https://cdn.example/a.zip"}});
    const AddressMatch match = matchNewAddresses(list, QString(maxPastedAddresses + 1, u'a'));
    EXPECT_FALSE(match.refused.isEmpty());
    EXPECT_TRUE(match.updates.empty());
    EXPECT_TRUE(match.unmatched.isEmpty());
}
