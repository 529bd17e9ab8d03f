#include "core/fetch/DiskWriter.h"

#include "core/fetch/FileSink.h"

#include <cerrno>
#include <chrono>

namespace quorvex {

namespace {

// Bytes the disk has not taken yet, at most: more wait, as a write into a full page cache would.
constexpr qint64 mostQueued = 8 * 1024 * 1024;
// Pieces that follow one another in a file go to the disk in one call, this many at most.
constexpr size_t mostPerWrite = 64;
// The writer gathers this much before it writes, not every piece as it comes: a wake-up costs more
// than a piece's write. A piece waits at most the longest wait, so a slow transfer's bytes reach
// the disk too.
constexpr qint64 wakeAt = 256 * 1024;
constexpr std::chrono::milliseconds longestWait{50};

}  // namespace

DiskWriter::~DiskWriter()
{
    {
        std::lock_guard lock(lock_);
        ending_ = true;
    }
    work_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DiskWriter::write(const std::shared_ptr<FileSink>& file, const char* data, qint64 size, qint64 at)
{
    std::unique_lock lock(lock_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    written_.wait(lock, [this] { return queued_ < mostQueued; });
    const bool first = queue_.empty();
    std::vector<char> bytes;
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    bytes.assign(data, data + size);
    queue_.push_back(Piece{file, at, std::move(bytes)});
    queued_ += size;
    ++file->queued;
    const bool wake = first || queued_ >= wakeAt;
    lock.unlock();
    if (wake)
        work_.notify_one();
}

void DiskWriter::drain(FileSink& file)
{
    std::unique_lock lock(lock_);
    if (file.queued == 0)
        return;
    ++draining_;
    work_.notify_one();
    written_.wait(lock, [&file] { return file.queued == 0; });
    --draining_;
}

void DiskWriter::run()
{
    std::vector<Piece> pieces;
    std::vector<iovec> parts;
    for (;;) {
        {
            std::unique_lock lock(lock_);
            release(pieces);
            work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            work_.wait_for(lock, longestWait, [this] { return ending_ || draining_ > 0 || queued_ >= wakeAt; });
            do {
                pieces.push_back(std::move(queue_.front()));
                queue_.pop_front();
            } while (!queue_.empty() && pieces.size() < mostPerWrite && queue_.front().file == pieces.back().file &&
                     queue_.front().at == pieces.back().at + qint64(pieces.back().bytes.size()));
        }
        FileSink& file = *pieces.front().file;
        if (file.writeError != 0)
            continue;  // what comes after the failed piece is not written
        parts.clear();
        for (Piece& piece : pieces)
            parts.push_back(iovec{piece.bytes.data(), piece.bytes.size()});
        const qint64 from = pieces.front().at;
        const qint64 to = pieces.back().at + qint64(pieces.back().bytes.size());
        if (!file.write(parts, from, to) && errno != 0) {
            file.failedAt = from;
            file.writeError = errno;
        }
    }
}

// With the lock held: the written pieces leave the queue's count.
void DiskWriter::release(std::vector<Piece>& pieces)
{
    if (pieces.empty())
        return;
    for (Piece& piece : pieces) {
        queued_ -= qint64(piece.bytes.size());
        --piece.file->queued;
        if (spare_.size() < 2 * mostPerWrite)
            spare_.push_back(std::move(piece.bytes));
    }
    pieces.clear();
    written_.notify_all();
}

}  // namespace quorvex
