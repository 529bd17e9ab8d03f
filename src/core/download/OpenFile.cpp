/*
 * Reads, writes and reshapes files through descriptors that are already open. Data moves by
 * pread() and pwritev() at explicit offsets, so the descriptor's own position is neither used nor
 * changed. The loops try again after EINTR and carry on after a partial transfer. The two
 * functions that reserve and release disk space report nothing to their caller.
 */
#include "core/download/OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvex {

qint64 openFileSize(int file)
{
    struct stat st {};
    return ::fstat(file, &st) == 0 ? qint64(st.st_size) : -1;
}

std::optional<QByteArray> readOpenFile(int file)
{
    QByteArray bytes;
    constexpr qint64 part = 64 * 1024;
    for (;;) {
        const qint64 at = bytes.size();
        bytes.resize(at + part);
        const ssize_t n = ::pread(file, bytes.data() + at, size_t(part), off_t(at));
        if (n < 0 && errno == EINTR) {
            // Takes back the part just added, or the next round would start behind a gap.
            bytes.resize(at);
            continue;
        }
        if (n < 0)
            return std::nullopt;
        bytes.resize(at + n);
        // Only a read of 0 bytes is the end; a short one just leads to another round.
        if (n == 0)
            return bytes;
    }
}

bool writeOpenFile(int file, const char* data, qint64 size, qint64 offset)
{
    iovec whole{const_cast<char*>(data), size_t(size)};
    return writeOpenFile(file, std::span(&whole, 1), offset);
}

// Uses up parts: base and length of its entries are moved on as bytes go out, so the caller cannot
// use them again.
bool writeOpenFile(int file, std::span<iovec> parts, qint64 offset)
{
    for (size_t first = 0; first < parts.size();) {
        // An empty part on its own would make pwritev() return 0, which counts as an error below.
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        const size_t count = std::min(parts.size() - first, size_t(IOV_MAX));
        const ssize_t n = ::pwritev(file, parts.data() + first, int(count), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so the caller is given one.
            if (n == 0)
                errno = EIO;
            return false;
        }
        offset += n;
        // With parts of 10 and 20 bytes and 15 written, the first is used up and the second goes
        // on at its byte 5 with 15 left.
        for (size_t left = size_t(n); left > 0;) {
            const size_t step = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            left -= step;
            if (parts[first].iov_len == 0)
                ++first;
        }
    }
    return true;
}

// Copies to the same offsets from 0 on; it does not cut the target, so a longer one keeps its
// tail.
bool copyOpenFile(int from, int to)
{
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!writeOpenFile(to, buffer.constData(), n, at))
            return false;
        at += n;
    }
}

// Replaces the first length bytes by start and shifts the rest. For a file of 100 bytes, a length
// of 10 and a start of 14, bytes 10 to 100 move to 14 to 104.
bool spliceOpenFile(int file, qint64 length, const QByteArray& start)
{
    const qint64 size = openFileSize(file);
    if (size < length)
        return false;
    const qint64 shift = start.size() - length;
    // The rest moves a part at a time: a growing file from its end, a shrinking one from its start,
    // so no part is overwritten before it has moved.
    constexpr qint64 part = 1024 * 1024;
    QByteArray buffer(qsizetype(std::min(part, std::max<qint64>(size - length, 1))), Qt::Uninitialized);
    // Reads the whole part before writing, because source and destination may overlap.
    const auto move = [&](qint64 from, qint64 n) {
        for (qint64 done = 0; done < n;) {
            const ssize_t got = ::pread(file, buffer.data() + done, size_t(n - done), off_t(from + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got == 0)
                    errno = EIO;
                return false;
            }
            done += got;
        }
        return writeOpenFile(file, buffer.constData(), n, from + shift);
    };
    if (shift > 0) {
        for (qint64 end = size; end > length;) {
            const qint64 n = std::min(part, end - length);
            if (!move(end - n, n))
                return false;
            end -= n;
        }
    } else if (shift < 0) {
        for (qint64 from = length; from < size;) {
            const qint64 n = std::min(part, size - from);
            if (!move(from, n))
                return false;
            from += n;
        }
        if (::ftruncate(file, off_t(size + shift)) != 0)
            return false;
    }
    // Written last: a longer start would otherwise cover bytes that had not moved yet.
    return writeOpenFile(file, start.constData(), start.size(), 0);
}

bool replaceOpenFile(int file, const QByteArray& bytes)
{
    const qint64 size = openFileSize(file);
    return size >= 0 && writeOpenFile(file, bytes.constData(), bytes.size(), 0) &&
           (size <= bytes.size() || ::ftruncate(file, off_t(bytes.size())) == 0);
}

qint64 reservableSpace(qint64 wanted, qint64 free, qint64 capacity)
{
    // A twentieth of a small disk, at most 256 MiB of a large one.
    const qint64 margin = std::min<qint64>(256 * 1024 * 1024, capacity / 20);
    // With 500 MiB free on a disk of 100 GiB the margin is 256 MiB, so at most 244 MiB are
    // reserved. A negative wanted gives 0.
    return std::clamp<qint64>(free - margin, 0, std::max<qint64>(wanted, 0));
}

void reserveSpace(int file, qint64 length, qint64 held)
{
    struct statvfs disk {};
    if (::fstatvfs(file, &disk) != 0)
        return;
    const qint64 room = reservableSpace(length - held, qint64(disk.f_bavail) * qint64(disk.f_frsize),
                                        qint64(disk.f_blocks) * qint64(disk.f_frsize));
    // Only a help against scattered blocks: a file system that cannot reserve writes all the same.
    if (room > 0)
        static_cast<void>(::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, off_t(held + room)));
}

void releaseUnfilled(int file, std::span<const std::pair<qint64, qint64>> written, qint64 length)
{
    const qint64 size = openFileSize(file);
    // The ranges must be in order, as the last one gives the end. Bounded by size so that the cut
    // never lengthens the file.
    const qint64 end = written.empty() ? 0 : std::min(written.back().second, size);
    // Cut even at the same size: that is what gives back blocks reserved past the end on ext4.
    if (size < 0 || ::ftruncate(file, off_t(end)) != 0)
        return;
    const auto punch = [file](qint64 from, qint64 to) {
        if (from < to)
            static_cast<void>(
                ::fallocate(file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from), off_t(to - from)));
    };
    // With [0, 10) and [20, 30) written, the file is cut at 30 and 10 to 20 becomes a hole.
    qint64 at = 0;
    for (const auto& [from, to] : written) {
        punch(at, std::min(from, end));
        at = std::max(at, to);
    }
    punch(end, length);  // file systems that keep blocks reserved past the end through a cut
}

}  // namespace quorvex
