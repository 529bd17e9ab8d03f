/*
 * Names, parses and computes digests, with one table giving each kind's name, size and OpenSSL
 * algorithm. StreamDigest hashes a file in order, either from the bytes as they are written or
 * from a descriptor, and taken_ marks how far both have come. Once broken_ is set nothing clears
 * it, and result() gives no digest from then on.
 */
#include "core/checksum/Digest.h"

#include "core/report/Cause.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <unistd.h>

namespace quorvex {

namespace {
struct Kind {
    DigestKind kind;
    const char* name;
    int size;
    const EVP_MD* (*algorithm)();
};

// entry() uses the enum value as the index, so the rows must stand in the order of DigestKind, and
// a new kind needs its row at the same place.
constexpr std::array<Kind, 6> kinds{{
    {DigestKind::Md5, "md5", 16, EVP_md5},
    {DigestKind::Sha1, "sha-1", 20, EVP_sha1},
    {DigestKind::Sha224, "sha-224", 28, EVP_sha224},
    {DigestKind::Sha256, "sha-256", 32, EVP_sha256},
    {DigestKind::Sha384, "sha-384", 48, EVP_sha384},
    {DigestKind::Sha512, "sha-512", 64, EVP_sha512},
}};

const Kind& entry(DigestKind kind)
{
    return kinds[size_t(kind)];
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// A large read keeps the calls few; a whole file is never held.
constexpr qint64 readSlice = 1 << 20;
}  // namespace

QString digestName(DigestKind kind)
{
    return QString::fromLatin1(entry(kind).name);
}

std::optional<DigestKind> digestKindNamed(QStringView name)
{
    QString plain = name.trimmed().toString().toLower();
    // The dash is removed from both sides of the comparison, so "SHA256" and "sha-256" both become
    // "sha256".
    plain.remove(QLatin1Char('-'));
    for (const Kind& k : kinds) {
        if (plain == QString::fromLatin1(k.name).remove(QLatin1Char('-')))
            return k.kind;
    }
    return std::nullopt;
}

int digestSize(DigestKind kind)
{
    return entry(kind).size;
}

QString Digest::text() const
{
    return digestName(kind) + QLatin1Char('=') + QString::fromLatin1(bytes.toHex());
}

std::optional<Digest> digestFromHex(DigestKind kind, QStringView hex)
{
    if (hex.size() != 2 * digestSize(kind))
        return std::nullopt;
    // QByteArray::fromHex skips characters it does not know instead of failing, so each one is
    // checked first. Otherwise a bad digit would give a shorter digest.
    for (const QChar c : hex) {
        if (!isHexDigit(c))
            return std::nullopt;
    }
    return Digest{kind, QByteArray::fromHex(hex.toLatin1())};
}

std::optional<Digest> digestFromOption(QStringView option)
{
    const qsizetype equals = option.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QStringView name = option.left(equals);
    // Only the names aria2 gives, so a typing slip is refused rather than guessed.
    for (const Kind& k : kinds) {
        if (name == QLatin1String(k.name))
            return digestFromHex(k.kind, option.mid(equals + 1));
    }
    return std::nullopt;
}

StreamDigest::StreamDigest(DigestKind kind) : kind_(kind), hash_(EVP_MD_CTX_new())
{
    // Without memory for the context, or a digest the library refuses, nothing is taken: the digest
    // reads as incomplete and the file is then another's.
    if (!hash_ || EVP_DigestInit_ex(hash_.get(), entry(kind).algorithm(), nullptr) != 1)
        broken_ = true;
}

StreamDigest::~StreamDigest() = default;

// Defined here so that the header needs only the forward declaration of evp_md_ctx_st and no
// OpenSSL include.
void StreamDigest::Free::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

void StreamDigest::take(const char* data, qint64 size)
{
    if (EVP_DigestUpdate(hash_.get(), data, size_t(size)) != 1)
        broken_ = true;
    // The bytes are counted even when the update failed, so the loop in readFrom still reaches its
    // end; broken_ is what keeps result() from giving a digest.
    taken_ += size;
}

void StreamDigest::write(qint64 offset, QByteArrayView bytes)
{
    if (broken_ || bytes.isEmpty())
        return;
    // Both a gap and a repeated offset end the digest for good, and readFrom then refuses as well.
    // Hashing the file after that takes a new StreamDigest.
    if (offset != taken_) {
        broken_ = true;
        return;
    }
    take(bytes.data(), bytes.size());
}

bool StreamDigest::readFrom(int fd, qint64 end)
{
    if (broken_) {
        errno = EINVAL;
        return false;
    }
    QByteArray buffer;
    while (taken_ < end) {
        // The last slice is cut to what is left before end, so no byte past it is hashed: 2.5 MiB
        // is read as 1, 1 and 0.5 MiB.
        buffer.resize(qsizetype(std::min(readSlice, end - taken_)));
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), off_t(taken_));
        // A read interrupted by a signal has taken nothing, so the same offset is read again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // At the end of the file pread returns 0 and sets no errno, so one is set here for the
            // caller to report. The bytes already taken stay counted.
            if (got == 0)
                errno = ENODATA;
            return false;
        }
        take(buffer.constData(), got);
    }
    return true;
}

std::optional<Digest> StreamDigest::result(qint64 length) const
{
    // Taking more than length is as wrong as taking less: the hash cannot be wound back to an
    // earlier byte.
    if (broken_ || taken_ != length)
        return std::nullopt;
    // The context goes on taking: its end is read from a copy.
    const std::unique_ptr<evp_md_ctx_st, Free> end(EVP_MD_CTX_new());
    QByteArray bytes(digestSize(kind_), Qt::Uninitialized);
    unsigned int size = 0;
    if (!end || EVP_MD_CTX_copy_ex(end.get(), hash_.get()) != 1 ||
        EVP_DigestFinal_ex(end.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size) != 1 ||
        int(size) != bytes.size())
        return std::nullopt;
    return Digest{kind_, bytes};
}

QString digestMismatch(const Digest& expected, const Digest& actual)
{
    // Equality covers the kind as well as the bytes, so digests of two kinds are always a
    // mismatch.
    if (expected == actual)
        return {};
    return causeLabel(Cause::Checksum) + QStringLiteral("：应为 ") + expected.text() + QStringLiteral("，实为 ") +
           actual.text();
}

}  // namespace quorvex
