/*
 * Lends out temporary files by slot, the lowest free one first, and adds a file only when none is
 * free; each is held by its own pointer, so a lent one stays valid while the vector grows.
 */
#include "core/download/TemporaryFilePool.h"

namespace quorvex {

TemporaryFilePool::TemporaryFilePool()
{
    files_.push_back(std::make_unique<TemporaryFile>());
    free_.insert(0);
}

TemporaryFile* TemporaryFilePool::take()
{
    if (free_.empty()) {
        free_.insert(files_.size());
        files_.push_back(std::make_unique<TemporaryFile>());
    }
    const size_t slot = *free_.begin();
    free_.erase(free_.begin());
    return files_[slot].get();
}

void TemporaryFilePool::giveBack(TemporaryFile* file)
{
    for (size_t slot = 0; slot < files_.size(); ++slot) {
        if (files_[slot].get() == file)
            free_.insert(slot);
    }
}

void TemporaryFilePool::keepOne()
{
    // Stops at the last slot in use: while slot 2 is taken, a free slot 1 stays too.
    while (files_.size() > 1 && free_.contains(files_.size() - 1)) {
        free_.erase(files_.size() - 1);
        files_.pop_back();
    }
}

}  // namespace quorvex
