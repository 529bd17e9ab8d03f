#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

struct evp_md_ctx_st;

namespace quorvex {

enum class DigestKind { Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };

// "md5", "sha-1", "sha-256", ... as aria2's checksum option names them.
QString digestName(DigestKind kind);
// The kind a name means, with or without its dash and in any case: "sha-256", "SHA256", "MD5".
std::optional<DigestKind> digestKindNamed(QStringView name);
// The bytes a digest of the kind has.
int digestSize(DigestKind kind);

struct Digest {
    DigestKind kind = DigestKind::Sha256;
    QByteArray bytes;
    // "sha-256=<lower-case hex>", the form of aria2's option and of the report.
    QString text() const;
    bool operator==(const Digest& other) const = default;
};

// A digest of the kind from its hex text (either case); nullopt when the text is not one.
std::optional<Digest> digestFromHex(DigestKind kind, QStringView hex);
// The value of aria2's checksum option, "sha-256=<hex>"; nullopt for anything else.
std::optional<Digest> digestFromOption(QStringView option);

// The digest of a file made while its bytes are written, so the file need not be read again. Bytes
// must come in order from the start; anything else (segments, a gap) leaves it incomplete, and the
// rest is then read from the file's descriptor.
class StreamDigest {
public:
    explicit StreamDigest(DigestKind kind);
    ~StreamDigest();

    DigestKind kind() const { return kind_; }
    // Bytes written at offset: taken when they follow what came before, else the digest stops taking.
    void write(qint64 offset, QByteArrayView bytes);
    // Takes what follows the bytes taken, up to `end`, from the descriptor (which stays where it
    // is). False, errno set, when it cannot be read or ends early.
    bool readFrom(int fd, qint64 end);
    // The bytes taken so far: the file's first taken() bytes, unless broken().
    qint64 taken() const { return taken_; }
    bool broken() const { return broken_; }
    // The digest of the first `length` bytes, when exactly those were taken.
    std::optional<Digest> result(qint64 length) const;

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    void take(const char* data, qint64 size);

    DigestKind kind_;
    // OpenSSL's: several times Qt's speed where the processor has SHA instructions, so that a file
    // is hashed as fast as a connection brings it.
    std::unique_ptr<evp_md_ctx_st, Free> hash_;
    qint64 taken_ = 0;
    bool broken_ = false;
};

// What a verify step tells of a file: the text is empty when it is what its digest says, else the
// reason "校验和不符：…" with the digest expected and the one found.
QString digestMismatch(const Digest& expected, const Digest& actual);

}  // namespace quorvex
