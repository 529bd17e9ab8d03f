#include "core/fetch/FileSink.h"

#include "core/download/OpenFile.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace quorvex {

// A copy of each piece goes to a thread that hashes it, so the digest costs the transfer a copy and
// not the hash: the connection is read while the bytes before are hashed.
class FileSink::DigestFeed {
public:
    explicit DigestFeed(std::shared_ptr<StreamDigest> digest)
        : digest_(std::move(digest)), thread_([this] { hash(); })
    {
    }
    ~DigestFeed()
    {
        {
            std::lock_guard lock(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits while much is still to be hashed: memory stays bounded when the hash is slower than the
    // connection.
    void add(qint64 at, const char* data, qint64 size)
    {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return queued_ < maxQueued; });
        pieces_.emplace_back(at, QByteArray(data, qsizetype(size)));
        queued_ += size;
        changed_.notify_all();
    }
    // Until every piece given is hashed.
    void drain()
    {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [this] { return pieces_.empty() && !hashing_; });
    }

private:
    static constexpr qint64 maxQueued = 32 << 20;

    void hash()
    {
        std::unique_lock lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return closing_ || !pieces_.empty(); });
            if (pieces_.empty())
                return;
            std::pair<qint64, QByteArray> piece = std::move(pieces_.front());
            pieces_.pop_front();
            hashing_ = true;
            lock.unlock();
            digest_->write(piece.first, piece.second);
            lock.lock();
            hashing_ = false;
            queued_ -= piece.second.size();
            changed_.notify_all();
        }
    }

    const std::shared_ptr<StreamDigest> digest_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::pair<qint64, QByteArray>> pieces_;
    qint64 queued_ = 0;
    bool hashing_ = false;
    bool closing_ = false;
    std::thread thread_;
};

FileSink::FileSink(int file, std::shared_ptr<KeptBytes> kept) : file_(file), kept_(std::move(kept)) {}

FileSink::~FileSink() = default;

bool FileSink::write(const char* data, qint64 size, qint64 at)
{
    std::lock_guard lock(lock_);
    if (abandoned_) {
        errno = 0;
        return false;
    }
    if (!writeOpenFile(file_, data, size, at))
        return false;
    kept_->add(at, at + size);
    if (feed_)
        feed_->add(at, data, size);
    return true;
}

bool FileSink::write(std::span<iovec> parts, qint64 from, qint64 to)
{
    std::lock_guard lock(lock_);
    if (abandoned_) {
        errno = 0;
        return false;
    }
    // The write moves on through the parts as it goes: the digest is given them as they were.
    const std::vector<iovec> given = feed_ ? std::vector<iovec>(parts.begin(), parts.end()) : std::vector<iovec>();
    if (!writeOpenFile(file_, parts, from))
        return false;
    kept_->add(from, to);
    qint64 at = from;
    for (const iovec& part : given) {
        feed_->add(at, static_cast<const char*>(part.iov_base), qint64(part.iov_len));
        at += qint64(part.iov_len);
    }
    return true;
}

bool FileSink::startAfresh()
{
    std::lock_guard lock(lock_);
    if (abandoned_)
        return true;
    if (openFileSize(file_) != 0 && ::ftruncate(file_, 0) != 0)
        return false;
    kept_->startAfresh({}, {}, -1);
    if (digest_) {
        feed_.reset();  // what it still had to hash is of the old bytes
        digest_ = std::make_shared<StreamDigest>(digest_->kind());
        feed_ = std::make_unique<DigestFeed>(digest_);
    }
    return true;
}

void FileSink::reserve(qint64 length, qint64 held)
{
    std::lock_guard lock(lock_);
    if (!abandoned_)
        reserveSpace(file_, length, held);
}

void FileSink::abandon()
{
    std::lock_guard lock(lock_);
    abandoned_ = true;
}

bool FileSink::abandoned() const
{
    std::lock_guard lock(lock_);
    return abandoned_;
}

void FileSink::takeDigest(DigestKind kind)
{
    std::lock_guard lock(lock_);
    digest_ = std::make_shared<StreamDigest>(kind);
    // The bytes kept from the start on are taken up once; a file kept in pieces is read at its end.
    const ByteRanges held = kept_->snapshot().written;
    if (!held.empty() && held.front().first == 0)
        digest_->readFrom(file_, held.front().second);
    feed_ = std::make_unique<DigestFeed>(digest_);
}

std::shared_ptr<StreamDigest> FileSink::digest() const
{
    std::lock_guard lock(lock_);
    if (feed_)
        feed_->drain();
    return digest_;
}

}  // namespace quorvex
