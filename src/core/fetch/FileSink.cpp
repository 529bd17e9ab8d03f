#include "core/fetch/FileSink.h"

#include "core/download/OpenFile.h"

#include <cerrno>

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
    return true;
}

bool FileSink::write(std::span<iovec> parts, qint64 from, qint64 to)
{
    std::lock_guard lock(lock_);
    if (abandoned_) {
        errno = 0;
        return false;
    }
    if (!writeOpenFile(file_, parts, from))
        return false;
    kept_->add(from, to);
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

}  // namespace quorvex
