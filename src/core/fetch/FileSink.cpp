#include "core/fetch/FileSink.h"

#include "core/download/OpenFile.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace quorvex {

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
    if (digest_)
        digest_->write(at, QByteArrayView(data, size));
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
    const std::vector<iovec> given = digest_ ? std::vector<iovec>(parts.begin(), parts.end()) : std::vector<iovec>();
    if (!writeOpenFile(file_, parts, from))
        return false;
    kept_->add(from, to);
    qint64 at = from;
    for (const iovec& part : given) {
        digest_->write(at, QByteArrayView(static_cast<const char*>(part.iov_base), qsizetype(part.iov_len)));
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
    if (digest_)
        digest_ = std::make_shared<StreamDigest>(digest_->kind());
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
}

std::shared_ptr<StreamDigest> FileSink::digest() const
{
    std::lock_guard lock(lock_);
    return digest_;
}

}  // namespace quorvex
