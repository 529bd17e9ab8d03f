#include "QtPrint.h"
#include "TestHome.h"
#include "core/fetch/DiskWriter.h"
#include "core/download/OpenFile.h"
#include "core/fetch/FileSink.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {

// A large file as the writer sees it: its own descriptor and ledger.
std::shared_ptr<FileSink> jobOn(const QString& name, int flags = O_RDWR)
{
    const QByteArray path = QFile::encodeName(test::homeDir() + u'/' + name);
    ::unlink(path.constData());
    const int made = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ::close(made);
    return std::make_shared<FileSink>(::open(path.constData(), flags | O_CLOEXEC), std::make_shared<KeptBytes>());
}

QByteArray contentOf(const FileSink& job)
{
    return readOpenFile(job.file()).value_or(QByteArray("unreadable"));
}

}  // namespace

// Pieces land at their offsets, the ledger names exactly what is written, and a drain returns once
// all of its job's pieces are in.
TEST(DiskWriterTest, PiecesLandAtTheirOffsetsAndTheLedgerFollows)
{
    DiskWriter writer;
    const auto job = jobOn(QStringLiteral("pieces.dat"));
    writer.write(job, "abc", 3, 0);
    writer.write(job, "def", 3, 3);
    writer.write(job, "xyz", 3, 10);

    writer.drain(*job);

    EXPECT_EQ(contentOf(*job), QByteArray("abcdef\0\0\0\0xyz", 13));
    EXPECT_EQ(job->kept().snapshot().written, (ByteRanges{{0, 6}, {10, 13}}));
    EXPECT_EQ(job->writeError, 0);
    ::close(job->file());
}

// A transfer that trickles never reaches the amount the writer gathers: its bytes still reach the
// disk, and the ledger a record is made of, without waiting for the transfer's end.
TEST(DiskWriterTest, ATrickleReachesTheDiskWithoutADrain)
{
    DiskWriter writer;
    const auto job = jobOn(QStringLiteral("trickle.dat"));
    writer.write(job, "slow", 4, 0);

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (job->kept().snapshot().bytes() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);

    EXPECT_EQ(job->kept().snapshot().written, (ByteRanges{{0, 4}}));
    EXPECT_EQ(contentOf(*job), "slow");
    writer.drain(*job);
    ::close(job->file());
}

// A job given up writes no byte more, and one whose write failed says why and from where; neither
// claims what did not reach the file.
TEST(DiskWriterTest, AJobGivenUpOrFailedClaimsNothingUnwritten)
{
    DiskWriter writer;
    const auto givenUp = jobOn(QStringLiteral("given-up.dat"));
    givenUp->abandon();
    writer.write(givenUp, "late", 4, 0);
    writer.drain(*givenUp);
    EXPECT_EQ(contentOf(*givenUp), "");
    EXPECT_EQ(givenUp->kept().snapshot().bytes(), 0);
    EXPECT_EQ(givenUp->writeError, 0);
    ::close(givenUp->file());

    const auto readOnly = jobOn(QStringLiteral("read-only.dat"), O_RDONLY);
    writer.write(readOnly, "one", 3, 5);
    writer.write(readOnly, "two", 3, 8);
    writer.drain(*readOnly);
    EXPECT_EQ(readOnly->writeError, EBADF);
    EXPECT_EQ(readOnly->failedAt, 5);
    EXPECT_EQ(readOnly->kept().snapshot().bytes(), 0);
    ::close(readOnly->file());
}

// The digest a sink takes as it writes: the kept start read once, each write in order taken as it
// comes, a piece out of order breaking it (the file is then read at its end), a fresh start a fresh digest.
TEST(FileSinkTest, TakesItsDigestAsItWrites)
{
    const auto sha256 = [](QByteArrayView bytes) {
        return Digest{DigestKind::Sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
    };
    auto first = jobOn(QStringLiteral("digest.bin"));
    ASSERT_TRUE(first->write("abcd", 4, 0));
    // A later attempt on the same file and ledger.
    FileSink again(first->file(), first->ledger());
    again.takeDigest(DigestKind::Sha256);
    ASSERT_TRUE(again.digest());
    EXPECT_EQ(again.digest()->taken(), 4) << "the kept start is read once";
    char ef[] = "ef", gh[] = "gh";
    iovec parts[] = {{ef, 2}, {gh, 2}};
    ASSERT_TRUE(again.write(parts, 4, 8));
    EXPECT_EQ(again.digest()->taken(), 8);
    EXPECT_EQ(again.digest()->result(8), sha256("abcdefgh"));

    ASSERT_TRUE(again.write("zz", 2, 20));
    EXPECT_TRUE(again.digest()->broken()) << "a gap: the file is read at its end";
    ASSERT_TRUE(again.startAfresh());
    EXPECT_FALSE(again.digest()->broken());
    EXPECT_EQ(again.digest()->taken(), 0);
    ASSERT_TRUE(again.write("new", 3, 0));
    EXPECT_EQ(again.digest()->result(3), sha256("new"));

    FileSink none(first->file(), first->ledger());
    EXPECT_FALSE(none.digest()) << "none asked for, none taken";
}
