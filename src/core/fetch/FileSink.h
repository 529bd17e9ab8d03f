#pragma once

#include "core/checksum/Digest.h"
#include "core/fetch/KeptBytes.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

#include <sys/uio.h>

namespace quorvex {

// The file side of one fetch: the caller's open descriptor, written at offsets by each of its
// connections, and the ledger of what it holds. Once given up, it takes no byte more: the number of
// the descriptor may be another file's by then. A large file's bytes are written on the disk
// writer's thread (DiskWriter), which counts them here.
class FileSink {
public:
    FileSink(int file, std::shared_ptr<KeptBytes> kept);
    ~FileSink();

    int file() const { return file_; }
    KeptBytes& kept() const { return *kept_; }
    const std::shared_ptr<KeptBytes>& ledger() const { return kept_; }

    // Writes the bytes at offset at and notes them in the ledger. False, with errno set for a write
    // that failed, when it could not; a sink given up writes nothing and says errno 0.
    bool write(const char* data, qint64 size, qint64 at);
    // The parts in order from offset from, to offset to.
    bool write(std::span<iovec> parts, qint64 from, qint64 to);
    // Nothing of the file counts any more: it is cut to nothing, so old and new bytes never mix.
    // False with errno set when it cannot be cut; a sink given up is left as it is.
    bool startAfresh();
    // Asks the disk for room for the whole resource.
    void reserve(qint64 length, qint64 held);
    void abandon();
    bool abandoned() const;
    // Takes a digest of the kind from now on: what the file holds from its start is read once now,
    // every write that follows is taken as it is written.
    void takeDigest(DigestKind kind);
    // The digest taken, once it has taken every byte written; none when none was asked for.
    std::shared_ptr<StreamDigest> digest() const;

    // The disk writer's, under its lock: the pieces that wait.
    int queued = 0;
    // A write on the disk writer's thread failed: its errno, and where the piece began.
    std::atomic<int> writeError = 0;
    qint64 failedAt = 0;

private:
    class DigestFeed;  // hashes what was written on a thread of its own

    mutable std::mutex lock_;
    const int file_;
    const std::shared_ptr<KeptBytes> kept_;
    bool abandoned_ = false;
    std::shared_ptr<StreamDigest> digest_;
    std::unique_ptr<DigestFeed> feed_;
};

}  // namespace quorvex
