#pragma once

#include "core/checksum/Digest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvex {

// A file of digests as sha256sum, md5sum and their kin write it ("<hex>  name", "<hex> *name" for
// binary mode, a leading "\" where the name holds a backslash or a line break), as the BSD tools
// and `--tag` write it ("SHA256 (name) = <hex>"), or a digest alone, as many ".sha256" files beside
// a download hold it.
struct ChecksumEntry {
    QString name;  // as written, "" for a digest alone
    Digest digest;
};

struct ChecksumList {
    std::vector<ChecksumEntry> entries;
    int unreadLines = 0;  // lines that are neither a digest nor blank nor a comment
};

// More than a list of every file of a large mirror; what is longer is refused whole.
inline constexpr qsizetype maxChecksumFileBytes = 32 * 1024 * 1024;
// A file beside a download holds one line or a few.
inline constexpr qsizetype maxSidecarBytes = 64 * 1024;

// The kind a file's name tells: "SHA256SUMS", "x.iso.sha256", "MD5SUMS", "x.md5"...; nullopt when it
// tells none and each line's length must.
std::optional<DigestKind> digestKindOfFileName(const QString& fileName);

// Reads the text of such a file, in the encodings decodedText knows. With a kind, a digest of
// another length is not read; without one, its length tells (MD5, SHA-1, SHA-224, SHA-256,
// SHA-384, SHA-512). nullopt with the reason in `why` for text over `limit` bytes.
std::optional<ChecksumList> readChecksumFile(const QByteArray& bytes, std::optional<DigestKind> kind,
                                             qsizetype limit = maxChecksumFileBytes, QString* why = nullptr);

// The digest given for a file: the first of the names (the server's name, the one placed...) that
// an entry names, its folders aside; a digest alone stands for the one file of a list that holds
// nothing else. nullopt when no entry names one, or two entries name it with different digests.
std::optional<Digest> findDigest(const ChecksumList& list, const QStringList& names);

// Where a download's own digest may lie beside it: the address with ".sha256", then ".md5", added to
// its path, query and fragment dropped (a signature in the query signs the file's path, not
// these). None when the path names no file.
struct SidecarAddress {
    QString url;
    DigestKind kind;
};
std::vector<SidecarAddress> sidecarAddresses(const QString& url);

}  // namespace quorvex
