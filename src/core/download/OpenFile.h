#pragma once

#include <QByteArray>

#include <optional>
#include <span>
#include <utility>

#include <sys/uio.h>

namespace quorvex {

// The bytes of a file the program holds open, reached through its descriptor only: a name in a
// shared folder may meanwhile lead somewhere else. Failures leave errno set.

// The file's size; -1 when it cannot be told.
qint64 openFileSize(int file);
// The whole file.
std::optional<QByteArray> readOpenFile(int file);
// Writes size bytes of data at offset.
bool writeOpenFile(int file, const char* data, qint64 size, qint64 offset);
// Writes the parts one after the other from offset, in as few calls as it takes; moves them on.
bool writeOpenFile(int file, std::span<iovec> parts, qint64 offset);
// Writes the whole of from into to, from the start of each.
bool copyOpenFile(int from, int to);
// The first length bytes of the file become start, and what followed them follows start, moved as
// far as start is longer or shorter.
bool spliceOpenFile(int file, qint64 length, const QByteArray& start);
// The file holds bytes and nothing after them. Cut only when it was longer: ext4 writes a file
// that was truncated out to disk as soon as it is closed.
bool replaceOpenFile(int file, const QByteArray& bytes);

// Of wanted bytes of room, what may be taken with free bytes left on a disk of capacity bytes: the
// rest of the disk keeps a margin for everything else.
qint64 reservableSpace(qint64 wanted, qint64 free, qint64 capacity);
// Room on the disk for a file of length bytes that holds held of them: what reservableSpace allows,
// where the file system can reserve. The file's size stays what its bytes make it.
void reserveSpace(int file, qint64 length, qint64 held);
// Gives back to the disk what the file does not hold of a resource of length bytes: the gaps
// between the ranges written (in order) and whatever was reserved after the last.
void releaseUnfilled(int file, std::span<const std::pair<qint64, qint64>> written, qint64 length);

}  // namespace quorvex
