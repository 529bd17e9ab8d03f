#pragma once

#include "core/fetch/KeptBytes.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace quorvex {

// The records a run keeps in the cache folder beside the files it leaves in a save folder: which
// run made each temporary file, so that a later run's sweep removes what a killed one left, and what
// a file kept unfinished holds, so that the next run of the same item continues it.

// The cache folder of the records of temporary files: which run made each, and what may be continued.
QString temporaryRecordFolder();

// A run's record of its temporary file, which a later run's sweep reads: the file's device and inode,
// a line break, its path.
struct RunRecord {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray path;  // as the file system names it
};
QByteArray runRecordText(const RunRecord& record);
// nullopt for a text that is not a whole record: a torn one, numbers that are not numbers, no path, or
// a path with a NUL, which the system would read as a shorter one.
std::optional<RunRecord> readRunRecord(const QByteArray& text);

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
// The record of this item, if one parses, as this program's last write of it left it (one still
// queued is not waited for); its ranges are not checked against any file yet.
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
// The share of the whole, in percent, that the file an earlier run kept in this save folder for an
// address holds, while that file is still there as recorded: a lookup for the list's size column.
// The names of the records are listed at its first call.
std::function<std::optional<int>(const QString& url)> keptShares(const QString& folder);
}  // namespace resume

}  // namespace quorvex
