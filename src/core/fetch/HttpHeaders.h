#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <optional>

namespace quorvex {

// "Content-Range: bytes FIRST-LAST/TOTAL": the bytes [first, last] of a resource of total bytes.
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
    bool operator==(const ContentRange&) const = default;
};

// Only a range in order inside a known total; any other value ("*/N", "A-B/*", signs, blanks
// inside a number, numbers past 64 bits) is none.
std::optional<ContentRange> parseContentRange(QByteArrayView value);

// The longest wait a server's Retry-After may ask for.
inline constexpr std::chrono::seconds longestRetryAfter{600};
// The wait a Retry-After header asked for, as curl read it (CURLINFO_RETRY_AFTER: the seconds of
// either form, a date already turned into seconds from now), at most longestRetryAfter. Nothing
// for none: no header, 0, a value curl could not read or a date gone by.
std::optional<std::chrono::seconds> retryAfterWait(qint64 seconds);

// What one answer's header says of the resource. Values that could not be sent back as they came
// (too long, control characters) count as absent.
struct ResponseHeaders {
    int status = 0;       // the status line's code
    qint64 length = -1;   // Content-Length; -1 when none was given
    std::optional<ContentRange> range;
    bool acceptsRanges = false;
    QByteArray etag;  // weak ones too, "W/" and all
    QByteArray lastModified;
    QByteArray disposition;  // the Content-Disposition value, as it came
    QByteArray contentType;  // the Content-Type value, its start
    bool hasLocation = false;
    bool locationIsFtp = false;
    QByteArray location;  // as it came, at most 8 KiB; empty when longer
    // curl reads Retry-After itself, both forms: the transfer puts its reading here.
    std::optional<std::chrono::seconds> retryAfter;

    // If-Range needs a strong validator: the strong ETag, else the date; empty when there is none.
    QByteArray validator() const;
};

// A request header line of the caller's own ("Cookie: a=b") that may go out as it is: a name of
// token characters, a colon, a value without control characters but tabs, at most 8 KiB in all.
// The ranges are the transfer's own to ask for: Range and If-Range are not taken.
bool isSendableHeader(QByteArrayView line);

// The header lines of the answers to one request, read one at a time as curl hands them over.
// Each status line starts a new answer: what a redirect said is not said of its target.
struct HeaderReading {
    bool inHeader = false;
    ResponseHeaders answer;  // the latest answer's
};
enum class HeaderLine {
    Status,  // "HTTP/..." : a new answer
    Field,
    End,    // the blank line after a header
    Other,  // outside a header: an FTP server's replies, or a trailer
};
// Reads one line, its line break included or not.
HeaderLine readHeaderLine(HeaderReading& reading, QByteArrayView line);

}  // namespace quorvex
