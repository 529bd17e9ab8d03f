#pragma once

#include <QByteArray>
#include <QByteArrayView>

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

// What one answer's header says of the resource, read line by line as curl hands the lines over.
// Each status line starts a new answer: what a redirect said is not said of its target. Values
// that could not be sent back as they came (too long, control characters) count as absent.
struct HttpHeaders {
    enum class Line {
        Status,  // "HTTP/..." : a new answer
        Field,
        End,    // the blank line after a header
        Other,  // outside a header: an FTP server's replies
    };

    // Reads one line, without its line break.
    Line read(QByteArrayView line);

    bool inHeader = false;
    bool hasLocation = false;
    bool locationIsFtp = false;
    bool acceptsRanges = false;
    QByteArray etag;  // weak ones too, "W/" and all
    QByteArray lastModified;
    QByteArray disposition;  // the Content-Disposition value, as it came
    QByteArray contentType;  // the Content-Type value, its start
    std::optional<ContentRange> range;

    // If-Range needs a strong validator: the strong ETag, else the date; empty when there is none.
    QByteArray validator() const;
};

}  // namespace quorvex
