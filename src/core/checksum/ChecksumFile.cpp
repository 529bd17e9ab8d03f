/*
 * Reads checksum lists, finds a file's digest in them, and builds the addresses where a digest may
 * lie beside a download. readChecksumFile decodes the bytes and offers each line first to
 * plainLine, then to taggedLine; what neither takes is counted, not fatal. findDigest then
 * searches the resulting entries by the last component of their names.
 */
#include "core/checksum/ChecksumFile.h"

#include "core/base/TextFile.h"

#include <QUrl>

namespace quorvex {

namespace {
// Past the longest name a file system takes and the longest digest.
constexpr qsizetype maxLineLength = 8 * 1024;

std::optional<DigestKind> kindOfLength(qsizetype hexLength)
{
    // The hex lengths are 32, 40, 56, 64, 96 and 128, all different, so a length settles the kind.
    // A new kind of equal length would break this.
    for (const DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha224, DigestKind::Sha256,
                                  DigestKind::Sha384, DigestKind::Sha512}) {
        if (hexLength == 2 * digestSize(kind))
            return kind;
    }
    return std::nullopt;
}

qsizetype hexRun(QStringView text)
{
    qsizetype n = 0;
    // A character outside ASCII is replaced by 'x', which is no hex digit: it ends the run, and
    // isxdigit is never given a value outside its range.
    while (n < text.size() && isxdigit(text[n].unicode() < 128 ? text[n].toLatin1() : 'x'))
        ++n;
    return n;
}

std::optional<Digest> digestOf(QStringView hex, std::optional<DigestKind> kind)
{
    // A given kind wins over the length; digestFromHex then refuses hex text that does not have
    // that kind's length.
    const std::optional<DigestKind> k = kind ? kind : kindOfLength(hex.size());
    return k ? digestFromHex(*k, hex) : std::nullopt;
}

// "\\" and "\n" (and coreutils' "\r") in a name written after a leading backslash.
std::optional<QString> unescapedName(QStringView name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != u'\\') {
            out += name[i];
            continue;
        }
        // A backslash at the very end escapes nothing, so the whole name is refused rather than
        // read in part.
        if (++i == name.size())
            return std::nullopt;
        if (name[i] == u'\\')
            out += u'\\';
        else if (name[i] == u'n')
            out += u'\n';
        else if (name[i] == u'r')
            out += u'\r';
        else
            return std::nullopt;
    }
    return out;
}

// "SHA256 (name) = hex": the name runs to the last ") = ".
std::optional<ChecksumEntry> taggedLine(QStringView line, std::optional<DigestKind> kind)
{
    const qsizetype open = line.indexOf(u'(');
    // The last equals sign is taken because a name may hold one while hex text cannot: "MD5 (a=b)
    // = ..." still splits after the closing parenthesis.
    const qsizetype equals = line.lastIndexOf(u'=');
    // This refuses a line without a parenthesis (-1), one with no kind before it (0), and one
    // whose last equals sign is missing or comes before the parenthesis.
    if (open <= 0 || equals < open)
        return std::nullopt;
    const QStringView before = line.left(equals).trimmed();
    if (!before.endsWith(u')'))
        return std::nullopt;
    const std::optional<DigestKind> tagged = digestKindNamed(line.left(open).trimmed());
    // A kind given by the caller is binding here too: a SHA256 line in a list read as MD5 counts
    // as unread.
    if (!tagged || (kind && *kind != *tagged))
        return std::nullopt;
    const std::optional<Digest> digest = digestFromHex(*tagged, line.mid(equals + 1).trimmed());
    if (!digest)
        return std::nullopt;
    return ChecksumEntry{before.mid(open + 1, before.size() - open - 2).toString(), *digest};
}

// "hex  name", "hex *name", or the digest alone.
std::optional<ChecksumEntry> plainLine(QStringView line, std::optional<DigestKind> kind)
{
    const bool escaped = line.startsWith(u'\\');
    if (escaped)
        line = line.mid(1);
    // On a tagged line such as "SHA256 (x) = ..." the run is empty because S is no hex digit, so
    // no digest is made and the line falls through to taggedLine.
    const qsizetype hex = hexRun(line);
    const std::optional<Digest> digest = digestOf(line.left(hex), kind);
    if (!digest)
        return std::nullopt;
    QStringView rest = line.mid(hex);
    // A digest alone is good only without the leading backslash, which announces an escaped name
    // that must then follow.
    if (rest.trimmed().isEmpty())
        return escaped ? std::nullopt : std::optional<ChecksumEntry>(ChecksumEntry{QString(), *digest});
    if (!rest.startsWith(u' '))
        return std::nullopt;
    rest = rest.mid(1);
    // One space separates and at most one more character marks the mode. Spaces beyond those
    // belong to the name, and a single space before the name is accepted as well.
    if (rest.startsWith(u' ') || rest.startsWith(u'*'))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return std::nullopt;
    if (!escaped)
        return ChecksumEntry{rest.toString(), *digest};
    const std::optional<QString> name = unescapedName(rest);
    if (!name)
        return std::nullopt;
    return ChecksumEntry{*name, *digest};
}

QStringView lastComponent(QStringView name)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is kept.
    return name.mid(name.lastIndexOf(u'/') + 1);
}
}  // namespace

std::optional<DigestKind> digestKindOfFileName(const QString& fileName)
{
    const QString name = fileName.toLower();
    for (const DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha224, DigestKind::Sha256,
                                  DigestKind::Sha384, DigestKind::Sha512}) {
        // File names carry no dash: "sha-256" becomes "sha256", which then matches "x.iso.sha256",
        // "x.sha256sum" and, at the start, "SHA256SUMS.txt".
        const QString plain = digestName(kind).remove(QLatin1Char('-'));
        if (name.endsWith(QLatin1Char('.') + plain) ||
            name.endsWith(QLatin1Char('.') + plain + QStringLiteral("sum")) ||
            name.startsWith(plain + QStringLiteral("sums")))
            return kind;
    }
    return std::nullopt;
}

std::optional<ChecksumList> readChecksumFile(const QByteArray& bytes, std::optional<DigestKind> kind, qsizetype limit,
                                             QString* why)
{
    // The size is tested before decoding, so an oversized file costs no second copy in memory.
    if (bytes.size() > limit) {
        if (why)
            *why = QStringLiteral("校验和文件太大 the checksum file is too large");
        return std::nullopt;
    }
    const QString text = decodedText(bytes);
    ChecksumList list;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // The line is split at the line feed only, so the carriage return of a Windows line must
        // go before it ends up in the name.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
            continue;
        std::optional<ChecksumEntry> entry;
        // A line over the limit is not parsed at all; with no entry made, it counts among the
        // unread lines.
        if (line.size() <= maxLineLength) {
            entry = plainLine(line, kind);
            if (!entry)
                entry = taggedLine(line, kind);
        }
        if (entry)
            list.entries.push_back(std::move(*entry));
        else
            ++list.unreadLines;
    }
    return list;
}

std::optional<Digest> findDigest(const ChecksumList& list, const QStringList& names)
{
    // A nameless digest counts only when it is the sole entry. Beside others nothing tells which
    // file it belongs to, and the search below skips it.
    if (list.entries.size() == 1 && list.entries.front().name.isEmpty())
        return list.entries.front().digest;
    // The order of the names is their priority: the entire list is searched for the first name
    // before the second is tried.
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        std::optional<Digest> found;
        for (const ChecksumEntry& entry : list.entries) {
            if (entry.name.isEmpty() || lastComponent(entry.name) != name)
                continue;
            // Two different digests for one name end the search altogether, without trying the
            // later names. The same digest listed twice does no harm.
            if (found && *found != entry.digest)
                return std::nullopt;
            found = entry.digest;
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

std::vector<SidecarAddress> sidecarAddresses(const QString& url)
{
    QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // A path that ends in a slash has an empty file name, so there is nothing to add a suffix to.
    if (!address.isValid() || address.host().isEmpty() || address.fileName().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")))
        return {};
    address.setQuery(QString());
    address.setFragment(QString());
    const QString path = address.path(QUrl::FullyEncoded);
    std::vector<SidecarAddress> out;
    for (const DigestKind kind : {DigestKind::Sha256, DigestKind::Md5}) {
        QUrl sidecar = address;
        // The path was taken percent-encoded and goes back in tolerant mode, so its escapes stay
        // as they are: "/a%20b.iso" gives "/a%20b.iso.sha256". The default mode would encode the
        // percent sign again.
        sidecar.setPath(path + QLatin1Char('.') + digestName(kind).remove(QLatin1Char('-')), QUrl::TolerantMode);
        out.push_back({sidecar.toString(QUrl::FullyEncoded), kind});
    }
    return out;
}

}  // namespace quorvex
