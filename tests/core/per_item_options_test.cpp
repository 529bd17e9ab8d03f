#include "QtPrint.h"
#include "core/download/PerItemOptions.h"
#include "core/remote/RemoteOptions.h"
#include "core/store/ItemHeaders.h"

#include <gtest/gtest.h>

using namespace quorvex;

// What an item's row gives its fetch: the header lines with Referer and User-Agent among them, its
// folder and name only as a row is written, and its limits; what a row changed behind the
// program's back would smuggle in is passed over.
TEST(PerItemOptionsTest, ARowGivesItsItemWhatItWasPushedWith)
{
    store::ItemExtras row;
    row.key = QStringLiteral("http://h/a.zipa");
    row.headers = {QStringLiteral("Cookie: sid=1"), QStringLiteral("X-Helper: yes")};
    row.referrer = QStringLiteral("http://pages.example/list.htm");
    row.userAgent = QStringLiteral("Helper/1.0");
    row.dir = QStringLiteral("/home/me/下载/网盘");
    row.out = QStringLiteral("报告.pdf");
    row.options = QStringLiteral(R"({"max-download-limit":"512K","split":"4","max-connection-per-server":"2"})");
    const PerItemOptions o = remote::perItemOptions(row);
    EXPECT_EQ(o.headers, (QList<QByteArray>{"Referer: http://pages.example/list.htm", "User-Agent: Helper/1.0",
                                            "Cookie: sid=1", "X-Helper: yes"}));
    EXPECT_EQ(o.folder, QStringLiteral("/home/me/下载/网盘/"));
    EXPECT_EQ(o.fileName, QStringLiteral("报告.pdf"));
    EXPECT_EQ(o.speedLimit, 512 * 1024);
    EXPECT_EQ(o.segments, 4);
    EXPECT_EQ(o.perSite, 2);

    const struct {
        const char* dir;
        const char* out;
        const char* header;
        bool folderKept, nameKept, headerKept;
    } rows[] = {
        {"", "", "Cookie: a=1", false, false, true},
        {"../elsewhere", "a.zip", "Cookie: a=1", false, true, true},
        {"/home/me/../../etc", "../passwd", "Cookie: a=1\r\nHost: evil", false, false, false},
        {"/home/me/./x", "a/b.zip", "NoColon", false, false, false},
        {"/home/me/ok/", ".", "Accept: */*", true, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dir);
        store::ItemExtras hostile;
        hostile.dir = QString::fromUtf8(r.dir);
        hostile.out = QString::fromUtf8(r.out);
        hostile.headers = {QString::fromUtf8(r.header)};
        const PerItemOptions h = remote::perItemOptions(hostile);
        EXPECT_EQ(!h.folder.isEmpty(), r.folderKept) << h.folder.toStdString();
        EXPECT_EQ(!h.fileName.isEmpty(), r.nameKept) << h.fileName.toStdString();
        EXPECT_EQ(!h.headers.isEmpty(), r.headerKept);
        EXPECT_FALSE(h.speedLimit) << "no limit of its own";
    }
}

// The item's folder and counts go over the run's, each count within its range; the rest is the run's.
TEST(PerItemOptionsTest, TheItemsOwnOptionsGoOverTheRuns)
{
    RunOptions run;
    run.folder = QStringLiteral("/save/");
    run.limits.segments = 1;
    run.limits.perSite = 4;
    run.limits.retries = 3;
    PerItemOptions own;
    EXPECT_EQ(own.over(run).folder, run.folder);
    own.folder = QStringLiteral("/other/");
    own.segments = 99;
    own.perSite = 2;
    const RunOptions o = own.over(run);
    EXPECT_EQ(o.folder, QStringLiteral("/other/"));
    EXPECT_EQ(o.limits.segments, 16) << "held to the range of 每个文件分段数";
    EXPECT_EQ(o.limits.perSite, 2);
    EXPECT_EQ(o.limits.retries, 3);
}
