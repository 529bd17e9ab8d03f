#include "TestHome.h"
#include "core/download/OpenFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;

namespace {
constexpr qint64 MiB = 1024 * 1024;

qint64 allocated(int file)
{
    struct stat st {};
    return ::fstat(file, &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}
}  // namespace

// Room is taken from the free space only as far as a margin for everything else allows.
TEST(OpenFileTest, ReservableSpace)
{
    const qint64 GiB = 1024 * MiB;
    const struct {
        qint64 wanted, free, capacity, room;
    } cases[] = {
        {250 * MiB, 100 * GiB, 1000 * GiB, 250 * MiB},
        {250 * MiB, 300 * MiB, 1000 * GiB, 44 * MiB},  // 256 MiB stay free
        {250 * MiB, 200 * MiB, 1000 * GiB, 0},
        {250 * MiB, 200 * MiB, 1 * GiB, 200 * MiB - GiB / 20},  // a small disk keeps a twentieth
        {0, 100 * GiB, 1000 * GiB, 0},
        {-5, 100 * GiB, 1000 * GiB, 0},
        {250 * MiB, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reservableSpace(c.wanted, c.free, c.capacity), c.room)
            << c.wanted << ' ' << c.free << ' ' << c.capacity;
}

// A file that ends unfinished gives back the disk of its gaps and of what was reserved past its
// last byte; the bytes it holds stay as they are.
TEST(OpenFileTest, UnfilledRoomIsGivenBack)
{
    const QByteArray path = QFile::encodeName(test::homeDir() + QStringLiteral("/Down_kept.dat"));
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const qint64 length = 64 * MiB;
    reserveSpace(file, length, 0);
    ASSERT_GE(allocated(file), length) << "this disk reserves";
    EXPECT_EQ(openFileSize(file), 0) << "the size stays what the bytes make it";
    const QByteArray a(MiB, 'a'), b(MiB, 'b');
    ASSERT_TRUE(writeOpenFile(file, a.constData(), a.size(), 0));
    ASSERT_TRUE(writeOpenFile(file, b.constData(), b.size(), 8 * MiB));

    releaseUnfilled(file, std::vector<std::pair<qint64, qint64>>{{0, MiB}, {8 * MiB, 9 * MiB}}, length);

    EXPECT_LE(allocated(file), 2 * MiB + 64 * 1024);
    EXPECT_EQ(openFileSize(file), 9 * MiB);
    const QByteArray bytes = readOpenFile(file).value_or(QByteArray());
    EXPECT_EQ(bytes.left(MiB), a);
    EXPECT_EQ(bytes.mid(MiB, 7 * MiB), QByteArray(7 * MiB, '\0'));
    EXPECT_EQ(bytes.mid(8 * MiB), b);
    ::close(file);
}
