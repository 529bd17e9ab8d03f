#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace quorvex {

class DownloadList;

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

// Beside the run records in the cache folder: what a transfer that ended unfinished left in the save
// folder, so that the next run of the same item (address and save folder) continues it.
struct ResumeRecord {
    QString url;
    QString folder;  // the save folder, as the run names it
    QString target;  // where the file was to go
    QString file;    // the kept Down_*.dat
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    qint64 size = 0;     // of the file when the record was written
    qint64 savedAt = 0;  // seconds since the epoch
    Continuation kept;
};

namespace resume {
// A record as its file holds it (JSON), and back: nullopt for a text that is not a record this program
// wrote, as one whose ranges are out of order, overlap or lie beyond the resource.
QByteArray recordText(const ResumeRecord& record);
std::optional<ResumeRecord> parseRecord(const QByteArray& text);
// The name of the item's record, as recordNames() holds it.
QString recordName(const QString& url, const QString& folder);
// The names of the records there are now, those still being written included: looking an item up
// in it costs no call to the system.
QSet<QString> recordNames();
// The record of this item, if one parses, once this program's queued writes of it are done; its
// ranges are not checked against any file yet.
std::optional<ResumeRecord> read(const QString& url, const QString& folder);
// Every record that parses, and the path of each.
std::vector<std::pair<QString, ResumeRecord>> readAll();
// Queues the record's writing: the file's bytes are first flushed to disk through file (a duplicate
// descriptor, closed once written), then the record is replaced at once, so that after a crash it never
// names more than the file holds. Records are written in the order asked, one at a time.
void save(const ResumeRecord& record, int file);
// Queues the removal of the item's record, after the writes asked before.
void drop(const QString& url, const QString& folder);
// Waits until every queued write is done.
void settle();
// Writes "已下载 N%" into the size column of every item from first on whose unfinished file an
// earlier run kept in this save folder, and that file is still there as recorded.
void showKeptShares(DownloadList& list, const QString& folder, int first = 1);
}  // namespace resume

}  // namespace quorvex
