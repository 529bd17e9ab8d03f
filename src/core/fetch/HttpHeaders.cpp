/*
 * Turns the header lines of an HTTP exchange into a ResponseHeaders, and checks header values in
 * both directions. readHeaderLine is called once per line and keeps its state in the caller's
 * HeaderReading: a status line opens an answer, fields fill it, a blank line closes it. The small
 * helpers accept or refuse a value as a whole, so a malformed one ends up as absent rather than
 * half read. Nothing here locks or blocks, and a HeaderReading must see its lines in the order
 * they arrived.
 */
#include "core/fetch/HttpHeaders.h"

#include <algorithm>

namespace quorvex {

namespace {

// Longer than any validator a server means; sent back as If-Range, so bounded.
constexpr qsizetype longestEtag = 512;
constexpr qsizetype longestDate = 64;
// Only the charset is read from it.
constexpr qsizetype longestContentType = 256;
constexpr qsizetype longestLocation = 8 * 1024;

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Signs, blanks and an empty text already fail isDigits, so the conversion below has nothing left
// to refuse. Leading zeros count towards the 18 digits.
std::optional<qint64> number(QByteArrayView text)
{
    // 18 digits always fit in 64 bits; no file is larger.
    if (!isDigits(text) || text.size() > 18)
        return std::nullopt;
    return text.toLongLong();
}

// "name:" at the start of line, in any case; the value after it, trimmed.
std::optional<QByteArrayView> field(QByteArrayView line, QByteArrayView name)
{
    // The strict size test comes first: it keeps the index of the colon inside the line. The colon
    // must follow the name at once, so "etagx: 1" is not taken for "etag".
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        QByteArrayView(line.first(name.size())).compare(name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return line.sliced(name.size() + 1).trimmed();
}

// Printable ASCII, and for an ETag no blank but bytes past ASCII too (obs-text).
bool isClean(QByteArrayView value, bool etag)
{
    return std::all_of(value.begin(), value.end(), [etag](char c) {
        // Plain char may be signed; without the cast, bytes past ASCII would compare as negative
        // and fail the ETag test.
        const auto u = static_cast<unsigned char>(c);
        return etag ? (u > 0x20 && u != 0x7F) : (u >= 0x20 && u < 0x7F);
    });
}

// "HTTP/1.1 206 Partial Content", "HTTP/2 200": the three digits after the version; 0 for none.
int statusOf(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
        return 0;
    const QByteArrayView rest = line.sliced(blank + 1);
    const QByteArrayView code = rest.first(std::min<qsizetype>(rest.size(), 3));
    // The code must end after three digits: "HTTP/2 200" and "HTTP/1.1 206 Partial Content" pass,
    // while "HTTP/1.1 2000" gives 0.
    const bool ends = rest.size() == 3 || (rest.size() > 3 && rest[3] == ' ');
    return code.size() == 3 && isDigits(code) && ends ? code.toInt() : 0;
}

}  // namespace

std::optional<ContentRange> parseContentRange(QByteArrayView value)
{
    value = value.trimmed();
    if (value.size() < 6 || QByteArrayView(value.first(6)).compare("bytes ", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArrayView range = value.sliced(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    // A missing slash is -1 and so also less than the dash, which covers both cases; the slices
    // below then have lengths of zero or more.
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const std::optional<qint64> first = number(range.first(dash));
    const std::optional<qint64> last = number(range.sliced(dash + 1, slash - dash - 1));
    const std::optional<qint64> total = number(range.sliced(slash + 1));
    // The last byte is inclusive: "bytes 0-99/100" is the whole of 100 bytes, and "bytes
    // 0-100/100" is refused. An unknown total, "*", already failed as a number.
    if (!first || !last || !total || *first > *last || *last >= *total)
        return std::nullopt;
    return ContentRange{*first, *last, *total};
}

std::optional<std::chrono::seconds> retryAfterWait(qint64 seconds)
{
    if (seconds <= 0)
        return std::nullopt;
    // With the limit of 600 seconds, a request to wait 3600 becomes 600.
    return std::chrono::seconds(std::min<qint64>(seconds, longestRetryAfter.count()));
}

bool isSendableHeader(QByteArrayView line)
{
    constexpr qsizetype longest = 8 * 1024;
    const qsizetype colon = line.indexOf(':');
    // Zero is refused along with a missing colon: the name would be empty.
    if (colon <= 0 || line.size() > longest)
        return false;
    const QByteArrayView name = line.first(colon);
    const auto token = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    };
    if (!std::all_of(name.begin(), name.end(), token) || name.compare("range", Qt::CaseInsensitive) == 0 ||
        name.compare("if-range", Qt::CaseInsensitive) == 0)
        return false;
    const QByteArrayView value = line.sliced(colon + 1);
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // CR and LF lie below 0x20, so one header line cannot turn into two. Bytes past ASCII
        // pass.
        return u == '\t' || (u >= 0x20 && u != 0x7F);
    });
}

HeaderLine readHeaderLine(HeaderReading& reading, QByteArrayView line)
{
    // This also takes off the line break, so the blank line that ends a header arrives below as an
    // empty one.
    line = line.trimmed();
    ResponseHeaders& h = reading.answer;
    if (line.startsWith("HTTP/")) {
        // Everything goes, retryAfter included, so a field the new answer leaves out does not keep
        // the previous answer's value.
        h = {};
        h.status = statusOf(line);
        reading.inHeader = true;
        return HeaderLine::Status;
    }
    if (!reading.inHeader)
        return HeaderLine::Other;
    if (line.isEmpty()) {
        reading.inHeader = false;
        return HeaderLine::End;
    }
    if (const auto value = field(line, "location")) {
        h.hasLocation = true;
        // An address too long to keep leaves hasLocation true with an empty location, which still
        // tells it from an answer without one.
        h.location = value->size() <= longestLocation ? value->toByteArray() : QByteArray();
        h.locationIsFtp =
            value->size() >= 4 && QByteArrayView(value->first(4)).compare("ftp:", Qt::CaseInsensitive) == 0;
    } else if (const auto value = field(line, "accept-ranges")) {
        h.acceptsRanges = value->compare("bytes", Qt::CaseInsensitive) == 0;
    } else if (const auto value = field(line, "etag")) {
        h.etag = value->size() <= longestEtag && isClean(*value, true) ? value->toByteArray() : QByteArray();
    } else if (const auto value = field(line, "last-modified")) {
        h.lastModified = value->size() <= longestDate && isClean(*value, false) ? value->toByteArray() : QByteArray();
    } else if (const auto value = field(line, "content-disposition")) {
        h.disposition = value->toByteArray();
    } else if (const auto value = field(line, "content-type")) {
        h.contentType = value->first(std::min<qsizetype>(value->size(), longestContentType)).toByteArray();
    } else if (const auto value = field(line, "content-range")) {
        // When a field is repeated the later line wins, even if it is malformed: it then clears
        // the range read before.
        h.range = parseContentRange(*value);
    } else if (const auto value = field(line, "content-length")) {
        h.length = number(*value).value_or(-1);
    }
    return HeaderLine::Field;
}

QByteArray ResponseHeaders::validator() const
{
    return !etag.isEmpty() && !etag.startsWith("W/") ? etag : lastModified;
}

}  // namespace quorvex
