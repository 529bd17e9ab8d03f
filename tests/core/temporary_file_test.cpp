#include "LocalServer.h"
#include "TestHome.h"
#include "core/download/OpenFile.h"
#include "core/download/Records.h"
#include "core/download/TemporaryFile.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;

namespace {
constexpr int keptDays = counts::keepUnfinishedDays.fallback;
}  // namespace

namespace {
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int openFolder(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
}  // namespace

// In a shared folder other users may read what is placed there, as any file of the user's, but not a
// download in progress.
TEST(TemporaryFileTest, OnlyTheUserReadsTheFileUntilItIsPlaced)
{
    const mode_t umaskBefore = ::umask(027);
    const QString save = test::homeDir() + QStringLiteral("/save/");
    ASSERT_TRUE(QDir().mkpath(save));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over a file" : "a new name");
        TemporaryFile temp;
        const QString path = temp.create(save, keptDays);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(modeOf(path), 0600u);
        ASSERT_TRUE(writeOpenFile(temp.handle(), "bytes", 5, 0));
        const int folder = openFolder(save);
        EXPECT_EQ(temp.placeAt(folder, save + QStringLiteral("f.zip"), replace), Placing::Placed);
        ::close(folder);
        EXPECT_EQ(modeOf(save + QStringLiteral("f.zip")), 0640u) << "0666 less the umask";
    }
    ::umask(umaskBefore);
}

TEST(TemporaryFileTest, PlacingGoesThroughTheFolderNotItsName)
{
    const QString save = test::homeDir() + QStringLiteral("/save/");
    const QString elsewhere = test::homeDir() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(save + QStringLiteral("h")));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    TemporaryFile temp;
    ASSERT_FALSE(temp.create(save, keptDays).isEmpty());
    ASSERT_TRUE(writeOpenFile(temp.handle(), "bytes", 5, 0));
    const int folder = openFolder(save + QStringLiteral("h"));

    // Another user moves the folder away and leaves a link to elsewhere under its name.
    ASSERT_TRUE(QDir().rename(save + QStringLiteral("h"), save + QStringLiteral("moved")));
    ASSERT_TRUE(QFile::link(elsewhere, save + QStringLiteral("h")));
    EXPECT_EQ(temp.placeAt(folder, save + QStringLiteral("h/f.zip"), false), Placing::Placed);
    ::close(folder);
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing goes where the link leads";
    EXPECT_TRUE(QFileInfo(save + QStringLiteral("moved/f.zip")).isFile());
}

TEST(TemporaryFileTest, RunRecordsReadBackOrNotAtAll)
{
    const RunRecord r{dev_t(2049), ino_t(1234567), "/save/Down_101010_abcdefgh.dat"};
    const std::optional<RunRecord> back = readRunRecord(runRecordText(r));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->device, r.device);
    EXPECT_EQ(back->inode, r.inode);
    EXPECT_EQ(back->path, r.path);

    const QByteArray refused[] = {
        "",
        "2049 1234567",                            // torn before its path
        "2049 1234567\n",                          // no path
        "x 1234567\n/save/Down_1.dat",             // not a number
        "2049 -1\n/save/Down_1.dat",               // nor this
        "2049 1234567 9\n/save/Down_1.dat",        // three numbers
        QByteArray("2049 1\n/a\0/../save/f", 20),  // the system would read "/a"
    };
    for (const QByteArray& text : refused)
        EXPECT_FALSE(readRunRecord(text).has_value()) << text.toStdString();
}

// A record whose path the system reads shorter than the sweep does named a file outside the folder
// swept: the file there, unused, was removed.
TEST(TemporaryFileTest, ASweepRemovesNothingOutsideItsFolder)
{
    const QString save = test::homeDir() + QStringLiteral("/save/");
    const QString other = test::homeDir() + QStringLiteral("/other/Down_1_a.dat");
    ASSERT_TRUE(QDir().mkpath(save));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
    ASSERT_TRUE(test::writeFile(other, "the user's own"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    ASSERT_TRUE(QDir().mkpath(temporaryRecordFolder()));
    const QByteArray text = QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
                            '\n' + QFile::encodeName(other) + '\0' + "/../../save/Down_1_a.dat";
    ASSERT_TRUE(test::writeFile(temporaryRecordFolder() + QStringLiteral("Down_1_a.dat"), text));

    TemporaryFile temp;
    ASSERT_FALSE(temp.create(save, keptDays).isEmpty());  // sweeps the save folder first
    EXPECT_TRUE(QFileInfo::exists(other));
}

// Across file systems the file is copied beside its target once: a copy made where the folder's name
// leads by now, on yet another file system, is not copied on and on.
TEST(TemporaryFileTest, AcrossFileSystemsTheFileIsCopiedOnce)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quorvex-test-XXXXXX"));
    struct stat home {
    }, shm{};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(test::homeDir()).constData(), &home) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &shm) != 0 || home.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to place across";
    const QString save = test::homeDir() + QStringLiteral("/save/");
    const QString renamed = test::homeDir() + QStringLiteral("/renamed/");
    ASSERT_TRUE(QDir().mkpath(save) && QDir().mkpath(renamed));
    const int folder = openFolder(elsewhere.path());
    for (const bool nameLeadsThere : {true, false}) {
        SCOPED_TRACE(nameLeadsThere ? "the folder's name leads to it" : "its name leads elsewhere");
        TemporaryFile temp;
        ASSERT_FALSE(temp.create(save, keptDays).isEmpty());
        ASSERT_TRUE(writeOpenFile(temp.handle(), "bytes", 5, 0));
        const QString target = (nameLeadsThere ? elsewhere.path() + QLatin1Char('/') : renamed) +
                               QStringLiteral("f%1.zip").arg(nameLeadsThere);
        EXPECT_EQ(temp.placeAt(folder, target, false), nameLeadsThere ? Placing::Placed : Placing::Failed);
        EXPECT_EQ(test::readFile(elsewhere.filePath(QStringLiteral("f1.zip"))), "bytes");
        EXPECT_TRUE(QDir(renamed).isEmpty()) << "no copy is left where the name led";
    }
    ::close(folder);
}
