#include "TestHome.h"
#include "core/download/OpenFile.h"
#include "core/download/TemporaryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;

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
        const QString path = temp.create(save);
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
    ASSERT_FALSE(temp.create(save).isEmpty());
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
