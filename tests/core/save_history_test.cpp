/*
 * Checks the list of save folders as a plain text file in the test home: what loading takes from
 * it and what storing puts there. A missing file loads as no list at all, which callers can tell
 * from an empty one.
 */
#include "TestHome.h"
#include "core/settings/SaveHistory.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
QString historyFile()
{
    return test::homeDir() + QStringLiteral("/SaveList.dat");
}

void writeRaw(const QByteArray& bytes)
{
    QFile f(historyFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(SaveHistoryTest, MissingFileIsNoHistory)
{
    EXPECT_FALSE(loadSaveHistory(historyFile()).has_value());
}

TEST(SaveHistoryTest, ReadsFirstHundredNonEmptyLinesDroppingCaseDuplicates)
{
    QByteArray bytes = "  \r\n/D/Down/\r\n\r\n/d/down/\r\n";
    for (int i = 0; i < 150; ++i)
        bytes += "/f/" + QByteArray::number(i) + "/\r\n";
    writeRaw(bytes);
    const QStringList folders = *loadSaveHistory(historyFile());
    ASSERT_EQ(folders.size(), 99) << "the dropped duplicate still counts as a line";
    EXPECT_EQ(folders.first(), QStringLiteral("/D/Down/"));
    EXPECT_EQ(folders.last(), QStringLiteral("/f/97/"));
}

TEST(SaveHistoryTest, StoreWritesListOrderAndRoundTrips)
{
    // Storing keeps a duplicate as given; it is loading that drops it.
    const QStringList folders{QStringLiteral("/下载/"), QStringLiteral("/b/"), QStringLiteral("/下载/")};
    ASSERT_TRUE(storeSaveHistory(folders, historyFile()));
    QFile f(historyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("/下载/\n/b/\n/下载/\n"));
    EXPECT_EQ(*loadSaveHistory(historyFile()), (QStringList{QStringLiteral("/下载/"), QStringLiteral("/b/")}));

    // An empty list still leaves a file, so the load has a value to dereference, of size 0.
    ASSERT_TRUE(storeSaveHistory({}, historyFile()));
    EXPECT_EQ(loadSaveHistory(historyFile())->size(), 0);
}
