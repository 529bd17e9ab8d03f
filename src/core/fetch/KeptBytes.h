#pragma once

#include <QByteArray>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvex {

// Ranges of a file, [from, to), in order and apart.
using ByteRanges = std::vector<std::pair<qint64, qint64>>;

// What a file holds of a resource: the ranges written and what tells that the resource is still the
// same one (a strong ETag or the Last-Modified date for the web, the length for FTP).
struct Continuation {
    QByteArray etag;  // strong only: a weak one cannot be sent as If-Range
    QByteArray lastModified;
    qint64 length = -1;  // the whole resource; -1 while unknown
    ByteRanges written;

    qint64 bytes() const;
    // The If-Range value; empty when there is none.
    QByteArray validator() const { return etag.isEmpty() ? lastModified : etag; }
    // The ranges still missing, in order.
    ByteRanges missing() const;
    // The ranges cut to a file of this size.
    void clipTo(qint64 size);
};

// The ledger of a file being fetched: the fetch notes every write, from whatever thread it runs in,
// and the item reads it to record what may be continued.
class KeptBytes {
public:
    KeptBytes() = default;
    explicit KeptBytes(Continuation start) : state_(std::move(start)) {}

    Continuation snapshot() const;
    void add(qint64 from, qint64 to);
    // A new answer for the whole resource: nothing written counts any more.
    void startAfresh(const QByteArray& etag, const QByteArray& lastModified, qint64 length);
    // Bumped by every write; tells whether anything changed since a snapshot.
    quint64 version() const;

private:
    mutable std::mutex lock_;
    Continuation state_;
    quint64 version_ = 0;
};

}  // namespace quorvex
