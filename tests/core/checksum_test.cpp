/*
 * Tests the way from a checksum file to a verdict: reading its lines, finding the digest for a
 * file name, working out the sidecar addresses, making a digest while bytes arrive, and wording a
 * mismatch. Expected digests are computed by Qt from one-letter inputs and shared by the tests.
 * Most tests run a table of cases through one function and print the case that failed.
 */
#include "QtPrint.h"
#include "core/checksum/ChecksumFile.h"
#include "core/checksum/Digest.h"

#include <QCryptographicHash>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

using namespace quorvex;

namespace {
// toHex() gives lower-case digits, so the upper-case inputs below also show that digests are
// brought to lower case.
QString hexOf(QCryptographicHash::Algorithm algorithm, const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex());
}

const QString sha256a = hexOf(QCryptographicHash::Sha256, "a");
const QString sha256b = hexOf(QCryptographicHash::Sha256, "b");
const QString md5a = hexOf(QCryptographicHash::Md5, "a");
const QString sha1a = hexOf(QCryptographicHash::Sha1, "a");
const QString sha512a = hexOf(QCryptographicHash::Sha512, "a");

// Flattens a list to pairs of name and "kind=hex", so that one comparison covers the name, kind,
// bytes and order of every entry.
std::vector<std::pair<QString, QString>> entries(const ChecksumList& list)
{
    std::vector<std::pair<QString, QString>> out;
    for (const ChecksumEntry& e : list.entries)
        out.emplace_back(e.name, e.digest.text());
    return out;
}

// A file that cannot be read marks the test as failed but yields an empty list, so the remaining
// cases still run.
ChecksumList read(const QByteArray& bytes, std::optional<DigestKind> kind = std::nullopt)
{
    const auto list = readChecksumFile(bytes, kind);
    EXPECT_TRUE(list);
    return list.value_or(ChecksumList{});
}
}  // namespace

TEST(ChecksumTest, FilesOfTheToolsThatWriteThemAreRead)
{
    using Entries = std::vector<std::pair<QString, QString>>;
    const QString s = QStringLiteral("sha-256=") + sha256a;
    const struct {
        const char* what;
        QByteArray text;
        std::optional<DigestKind> kind;
        Entries entries;
        int unread;
    } cases[] = {
        {"sha256sum text mode", (sha256a + "  a.iso\n").toUtf8(), DigestKind::Sha256, {{"a.iso", s}}, 0},
        {"binary marker, a name with spaces, CR LF",
         (sha256a + " *b c .iso\r\n").toUtf8(),
         std::nullopt,
         {{"b c .iso", s}},
         0},
        {"an escaped name",
         ("\\" + sha256a + "  dir\\\\x\\ny.iso\n").toUtf8(),
         std::nullopt,
         {{"dir\\x\ny.iso", s}},
         0},
        {"an escape that is none", ("\\" + sha256a + "  x\\qy\n").toUtf8(), std::nullopt, {}, 1},
        {"BSD tag with brackets in the name",
         ("SHA256 (名 (1).iso) = " + sha256a + "\n").toUtf8(),
         std::nullopt,
         {{"名 (1).iso", s}},
         0},
        {"openssl dgst", ("MD5(f.txt)= " + md5a).toUtf8(), std::nullopt, {{"f.txt", "md5=" + md5a}}, 0},
        {"a tag of another kind than the file's", ("MD5 (f) = " + md5a).toUtf8(), DigestKind::Sha256, {}, 1},
        {"a digest alone", (sha256a + "\n").toUtf8(), DigestKind::Sha256, {{"", s}}, 0},
        {"upper-case hex", (sha256a.toUpper() + "  a.iso").toUtf8(), std::nullopt, {{"a.iso", s}}, 0},
        {"comments and blank lines",
         ("# made by hand\n\n   \n; too\n" + sha256a + "  a.iso\n").toUtf8(),
         std::nullopt,
         {{"a.iso", s}},
         0},
        {"the length tells the kind",
         (md5a + "  m\n" + sha1a + "  s1\n" + sha512a + "  s5\n").toUtf8(),
         std::nullopt,
         {{"m", "md5=" + md5a}, {"s1", "sha-1=" + sha1a}, {"s5", "sha-512=" + sha512a}},
         0},
        {"a digest of another length than the file's kind",
         (md5a + "  m\n" + sha256a + "  a\n").toUtf8(),
         DigestKind::Sha256,
         {{"a", s}},
         1},
        {"no blank after the digest", (sha256a + "a.iso\n").toUtf8(), std::nullopt, {}, 1},
        {"no name after the mark", (sha256a + " *\n").toUtf8(), std::nullopt, {}, 1},
        {"not a digest", "Index of /pub\n<html>\n", std::nullopt, {}, 2},
        {"a line past any name",
         (sha256a + "  " + QString(9000, u'x') + "\n" + sha256a + "  a").toUtf8(),
         std::nullopt,
         {{"a", s}},
         1},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + (sha256a + "  中.iso").toUtf8(), std::nullopt, {{"中.iso", s}}, 0},
        {"GBK from a Chinese Windows",
         QByteArray(QStringEncoder("GB18030").encode(sha256a + "  中文资料.iso")),
         std::nullopt,
         {{"中文资料.iso", s}},
         0},
    };
    for (const auto& c : cases) {
        const ChecksumList list = read(c.text, c.kind);
        EXPECT_EQ(entries(list), c.entries) << c.what;
        EXPECT_EQ(list.unreadLines, c.unread) << c.what;
    }
}

TEST(ChecksumTest, AFileOverItsBoundIsRefusedWhole)
{
    QString why;
    // Each line is 64 + 2 + 5 + 1 = 72 bytes, so the whole is 1440. A bound of 1439 refuses the
    // file and 1440 lets it through: the bound itself is still allowed.
    const QByteArray big = (sha256a + "  a.iso\n").toUtf8().repeated(20);
    EXPECT_FALSE(readChecksumFile(big, DigestKind::Sha256, big.size() - 1, &why));
    EXPECT_EQ(why, QStringLiteral("校验和文件太大 the checksum file is too large"));
    EXPECT_TRUE(readChecksumFile(big, DigestKind::Sha256, big.size()));
    EXPECT_EQ(maxSidecarBytes, 64 * 1024);
}

TEST(ChecksumTest, ADigestIsFoundByTheFilesName)
{
    // Names are compared by their last part, so ./pool/a.iso answers to a.iso. twice.iso is listed
    // twice with the same digest and is found; clash.iso has two different digests and gives
    // nothing.
    const ChecksumList sums =
        read(("# release\n" + sha256a + "  ./pool/a.iso\n" + sha256b + " *b.iso\n" + sha256a + "  twice.iso\n" +
              sha256a + "  twice.iso\n" + sha256a + "  clash.iso\n" + sha256b + "  sub/clash.iso\n")
                 .toUtf8());
    // Several names are tried one after another, and an empty one is passed over. Case matters,
    // and the folder name pool is no match.
    const struct {
        QStringList names;
        std::optional<QString> digest;
    } cases[] = {
        {{"a.iso"}, sha256a},     {{"b.iso"}, sha256b},          {{"placed name.iso", "b.iso"}, sha256b},
        {{"", "a.iso"}, sha256a}, {{"A.ISO"}, std::nullopt},     {{"pool"}, std::nullopt},
        {{"twice.iso"}, sha256a}, {{"clash.iso"}, std::nullopt}, {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Digest> found = findDigest(sums, c.names);
        EXPECT_EQ(found.has_value(), c.digest.has_value()) << c.names.join(u',').toStdString();
        // Both are tested again because a failed EXPECT does not stop the test, and reading an
        // empty optional is undefined.
        if (found && c.digest) {
            EXPECT_EQ(QString::fromLatin1(found->bytes.toHex()), *c.digest);
        }
    }
    // A file holding nothing but a digest answers for whatever name is asked.
    EXPECT_EQ(findDigest(read(sha256a.toUtf8()), {"anything.iso"})->bytes.toHex(), sha256a.toLatin1())
        << "a digest alone is the one file's";
    EXPECT_FALSE(findDigest(read((sha256a + "\n" + sha256b + "  b.iso").toUtf8()), {"a.iso"}))
        << "beside named ones it names nothing";
}

TEST(ChecksumTest, AFilesNameTellsTheKindOfItsDigests)
{
    // The kind may stand before SUMS or in the extension, in either case. md5.txt shows that the
    // word alone as the stem of a name is not enough.
    const struct {
        const char* name;
        std::optional<DigestKind> kind;
    } cases[] = {
        {"SHA256SUMS", DigestKind::Sha256},   {"sha256sums.txt", DigestKind::Sha256},
        {"x.iso.sha256", DigestKind::Sha256}, {"MD5SUMS", DigestKind::Md5},
        {"x.md5", DigestKind::Md5},           {"x.sha1", DigestKind::Sha1},
        {"SHA512SUMS", DigestKind::Sha512},   {"x.iso.sha512sum", DigestKind::Sha512},
        {"checksums.txt", std::nullopt},      {"md5.txt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digestKindOfFileName(QString::fromUtf8(c.name)), c.kind) << c.name;
}

TEST(ChecksumTest, SidecarsLieBesideTheFileWithoutTheQuery)
{
    // The query and the fragment are dropped before the extension is added. A space becomes %20,
    // while %2F stays as it is, since decoding it would turn one name into a folder and a file. An
    // address without a file name, or with the scheme mailto or file, has no sidecars.
    const struct {
        const char* url;
        std::vector<QString> sidecars;
    } cases[] = {
        {"https://h.example/pub/a.iso?sign=1&Expires=2#top",
         {"https://h.example/pub/a.iso.sha256", "https://h.example/pub/a.iso.md5"}},
        {"ftp://h.example/a b.iso", {"ftp://h.example/a%20b.iso.sha256", "ftp://h.example/a%20b.iso.md5"}},
        {"http://h.example/x%2Fy.tar.gz",
         {"http://h.example/x%2Fy.tar.gz.sha256", "http://h.example/x%2Fy.tar.gz.md5"}},
        {"https://h.example/pub/", {}},
        {"https://h.example", {}},
        {"mailto:a@h.example", {}},
        {"file:///etc/passwd", {}},
    };
    for (const auto& c : cases) {
        std::vector<QString> got;
        for (const SidecarAddress& s : sidecarAddresses(QString::fromUtf8(c.url)))
            got.push_back(s.url);
        EXPECT_EQ(got, c.sidecars) << c.url;
    }
    // The order is part of the result: SHA-256 comes before MD5.
    const auto kinds = sidecarAddresses(QStringLiteral("https://h/a.iso"));
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].kind, DigestKind::Sha256);
    EXPECT_EQ(kinds[1].kind, DigestKind::Md5);
}

TEST(ChecksumTest, TheRemoteControlsChecksumOption)
{
    // The kind must be written exactly as listed, in lower case and with its hyphen, while the hex
    // digits may be in either case. The number of digits must suit the kind, and the case ending
    // in "g" has the right length but a character that is not hex.
    const struct {
        QString option;
        std::optional<QString> text;
    } cases[] = {
        {"sha-256=" + sha256a.toUpper(), "sha-256=" + sha256a},
        {"sha-1=" + sha1a, "sha-1=" + sha1a},
        {"md5=" + md5a, "md5=" + md5a},
        {"sha-512=" + sha512a, "sha-512=" + sha512a},
        {"sha256=" + sha256a, std::nullopt},
        {"SHA-256=" + sha256a, std::nullopt},
        {"sha-256=" + md5a, std::nullopt},
        {"sha-256=" + sha256a.left(63) + "g", std::nullopt},
        {"sha-256", std::nullopt},
        {"adler32=12345678", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Digest> d = digestFromOption(c.option);
        EXPECT_EQ(d ? std::optional<QString>(d->text()) : std::nullopt, c.text) << c.option.toStdString();
    }
}

TEST(ChecksumTest, TheDigestIsMadeAsTheBytesAreWritten)
{
    // 1,600,000 bytes: the loop below writes 24 full pieces of 65,536 bytes and a last one of
    // 27,136, which mid() cuts short at the end of the data.
    const QByteArray data = QByteArray("0123456789abcdef").repeated(100000);
    const QByteArray whole = QCryptographicHash::hash(data, QCryptographicHash::Sha256);

    StreamDigest inOrder(DigestKind::Sha256);
    for (qint64 at = 0; at < data.size(); at += 65536)
        inOrder.write(at, data.mid(at, 65536));
    ASSERT_TRUE(inOrder.result(data.size()));
    EXPECT_EQ(inOrder.result(data.size())->bytes, whole);
    // The caller passes the size the file should have, and a digest over any other number of bytes
    // is withheld.
    EXPECT_FALSE(inOrder.result(data.size() - 1)) << "not a digest of the whole";

    StreamDigest gap(DigestKind::Sha256);
    gap.write(0, data.first(100));
    // Bytes 100 to 199 are missing at this point. A running hash takes its input in order, so
    // filling the gap afterwards cannot mend the digest.
    gap.write(200, data.mid(200, 100));
    EXPECT_TRUE(gap.broken());
    gap.write(100, data.mid(100, 100));
    EXPECT_FALSE(gap.result(300)) << "once broken it stays so";

    StreamDigest again(DigestKind::Sha256);
    again.write(0, data.first(100));
    // Offset 50 lies inside the 100 bytes already taken, and what has been hashed cannot be taken
    // back.
    again.write(50, data.mid(50, 100));
    EXPECT_TRUE(again.broken()) << "bytes written over";

    // A transfer that continues a kept part: the kept bytes are read from the file, the rest as it comes.
    const int fd = memfd_create("file", 0);
    ASSERT_GE(fd, 0);
    // Writing leaves the descriptor's position at the end of the file. The reads below get their
    // bytes all the same, so readFrom() must start at the beginning whatever the position is.
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    StreamDigest continued(DigestKind::Sha256);
    // An odd length, so the change from file to stream falls in the middle of a hash block; the
    // other 599,999 bytes are then written.
    ASSERT_TRUE(continued.readFrom(fd, 1'000'001));
    EXPECT_EQ(continued.taken(), 1'000'001);
    continued.write(1'000'001, data.mid(1'000'001));
    EXPECT_EQ(continued.result(data.size())->bytes, whole);

    StreamDigest segmented(DigestKind::Md5);
    // The whole digest can also be made from the finished file, with no write() at all.
    ASSERT_TRUE(segmented.readFrom(fd, data.size()));
    EXPECT_EQ(segmented.result(data.size())->bytes, QCryptographicHash::hash(data, QCryptographicHash::Md5));

    StreamDigest shortFile(DigestKind::Md5);
    // Cleared first, so that ENODATA can only come from this call, which asks for one byte more
    // than the file holds.
    errno = 0;
    EXPECT_FALSE(shortFile.readFrom(fd, data.size() + 1));
    EXPECT_EQ(errno, ENODATA);
    EXPECT_FALSE(shortFile.result(data.size() + 1));
    ::close(fd);
}

TEST(ChecksumTest, AFileThatIsNotWhatItsDigestSaysIsToldSo)
{
    // The optional is read unchecked because the hex text was made by hexOf() with the same
    // algorithm.
    const Digest a = *digestFromHex(DigestKind::Sha256, sha256a);
    const Digest b = *digestFromHex(DigestKind::Sha256, sha256b);
    // An empty text means that the digests agree. Otherwise the first argument is reported as the
    // expected digest and the second as the actual one, so swapping them would turn the message
    // round.
    EXPECT_EQ(digestMismatch(a, a), QString());
    EXPECT_EQ(digestMismatch(a, b),
              QStringLiteral("校验和不符：应为 sha-256=") + sha256a + QStringLiteral("，实为 sha-256=") + sha256b);
}
