#pragma once

#include "core/download/TemporaryFile.h"

#include <memory>
#include <set>
#include <vector>

namespace quorvex {

// The temporary files of the items on their way, one each, made as many items go at once and
// reused by the next ones: the first one taken first, so a run one item at a time keeps one file.
class TemporaryFilePool {
public:
    TemporaryFilePool();

    TemporaryFile* take();
    // Back to the pool; a file left in it (not placed) is removed by the next item in it, the exit
    // button or the end.
    void giveBack(TemporaryFile* file);
    // The first file: the one a run one item at a time uses.
    TemporaryFile& first() { return *files_.front(); }
    // The files but the first go, at the end of a run.
    void keepOne();

private:
    std::vector<std::unique_ptr<TemporaryFile>> files_;
    std::set<size_t> free_;  // slots of files_, the first one taken first
};

}  // namespace quorvex
