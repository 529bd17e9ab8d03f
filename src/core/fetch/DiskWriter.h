#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex {

class FileSink;

// Writes what a large transfer receives on a thread of its own: the thread that receives then
// spends its time on the sockets, and the disk works beside it. Each file's bytes are written in
// the order they came, and noted in its ledger only once written.
class DiskWriter {
public:
    ~DiskWriter();

    // Copies the bytes. Waits while much is queued, as a write into a full page cache would.
    void write(const std::shared_ptr<FileSink>& file, const char* data, qint64 size, qint64 at);
    // Returns once every byte queued for the file is written, or dropped for a file given up.
    void drain(FileSink& file);

private:
    struct Piece {
        std::shared_ptr<FileSink> file;
        qint64 at = 0;
        std::vector<char> bytes;
    };
    void run();
    void release(std::vector<Piece>& pieces);

    std::mutex lock_;
    std::condition_variable work_, written_;
    std::deque<Piece> queue_;
    std::vector<std::vector<char>> spare_;  // buffers of written pieces, for the next
    qint64 queued_ = 0;
    int draining_ = 0;  // callers waiting for their pieces: the writer takes what there is
    bool ending_ = false;
    std::thread thread_;  // started with the first write
};

}  // namespace quorvex
