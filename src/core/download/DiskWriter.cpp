/*
 * Moves file writes off the calling threads: write copies bytes into a bounded queue, and one
 * thread, run, puts them into the files. Neighbouring pieces of one job go out in a single call.
 * lock_ guards the queue, its byte count, the spare buffers and each job's queuedWrites, while a
 * job's fileLock covers the writing itself. Errors are not returned by write but left in the job,
 * so a caller drains the job before judging its result.
 */
#include "core/download/DiskWriter.h"

#include "core/download/TransferWorker.h"

#include <sys/uio.h>

#include <cerrno>

namespace quorvex {

namespace {

// About a second of a fast disk: more waits for the disk, as the page cache makes a writer wait.
constexpr qint64 mostQueued = 8 * 1024 * 1024;
constexpr size_t mostPerWrite = 64;

// Writes the pieces, which follow one another in the file, with as few calls as it takes.
bool writeAll(int file, std::vector<iovec> parts, qint64 at)
{
    // A call may write only part. With pieces of 100 and 50 bytes and 120 written, the first is
    // finished, the second moves on by 20, and the next call writes its last 30.
    size_t first = 0;
    while (first < parts.size()) {
        const ssize_t n = ::pwritev(file, parts.data() + first, int(parts.size() - first), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, yet the caller stores errno as the job's error,
            // where 0 means none.
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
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

}  // namespace

DiskWriter::~DiskWriter()
{
    {
        std::lock_guard lock(lock_);
        // Set under the lock, so run cannot miss it between testing its condition and going to
        // sleep.
        ending_ = true;
    }
    work_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DiskWriter::write(const std::shared_ptr<TransferJob>& job, const char* data, qint64 size, qint64 at)
{
    std::unique_lock lock(lock_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    // The limit is tested before the piece is added, so the queue may pass it by that one piece.
    written_.wait(lock, [this] { return queued_ < mostQueued; });
    std::vector<char> bytes;
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    // The bytes are copied, so the caller may reuse its buffer on return; a spare buffer saves an
    // allocation.
    bytes.assign(data, data + size);
    queue_.push_back(Piece{job, at, std::move(bytes)});
    queued_ += size;
    ++job->queuedWrites;
    lock.unlock();
    work_.notify_one();
}

void DiskWriter::drain(TransferJob& job)
{
    std::unique_lock lock(lock_);
    // Zero means every piece was dealt with, not that it was written: pieces skipped after an
    // error or for an abandoned job count as well.
    written_.wait(lock, [&job] { return job.queuedWrites == 0; });
}

void DiskWriter::run()
{
    std::vector<Piece> pieces;
    for (;;) {
        {
            std::unique_lock lock(lock_);
            // The last round's pieces are counted out here, after fileLock is released and also
            // when the round ended in continue; otherwise drain would wait forever.
            put(pieces);
            work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            // Empty after the wait means ending_ is set. Pieces still queued at destruction are
            // written first.
            if (queue_.empty())
                return;
            // A piece at 0 of 4096 bytes is joined by the next one in the queue only if that is
            // the same job's and starts at 4096.
            do {
                pieces.push_back(std::move(queue_.front()));
                queue_.pop_front();
            } while (!queue_.empty() && pieces.size() < mostPerWrite && queue_.front().job == pieces.back().job &&
                     queue_.front().at == pieces.back().at + qint64(pieces.back().bytes.size()));
        }
        TransferJob& job = *pieces.front().job;
        std::vector<iovec> parts;
        for (Piece& piece : pieces)
            parts.push_back(iovec{piece.bytes.data(), piece.bytes.size()});
        const qint64 from = pieces.front().at;
        const qint64 to = pieces.back().at + qint64(pieces.back().bytes.size());
        // lock_ is free by now, so others can go on queueing while the disk works.
        std::lock_guard fileLock(job.fileLock);
        // A job given up writes no byte more: the number of its file may be the next file's.
        if (job.abandoned || job.writeError != 0)
            continue;
        if (!writeAll(job.file, std::move(parts), from)) {
            // The start of the whole batch, even if some of it reached the file; kept is not told
            // of any of it.
            job.failedAt = from;
            job.writeError = errno;
        }
        else if (job.kept)
            job.kept->add(from, to);
    }
}

// With the lock held: the written pieces leave the queue's count.
void DiskWriter::put(std::vector<Piece>& pieces)
{
    if (pieces.empty())
        return;
    for (Piece& piece : pieces) {
        queued_ -= qint64(piece.bytes.size());
        --piece.job->queuedWrites;
        if (spare_.size() < 2 * mostPerWrite)
            spare_.push_back(std::move(piece.bytes));
    }
    pieces.clear();
    written_.notify_all();
}

}  // namespace quorvex
