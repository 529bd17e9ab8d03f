#pragma once

#include "core/base/Failure.h"

#include <QString>

#include <optional>

#include <sys/types.h>

namespace quorvex {

struct Continuation;
struct ResumeRecord;

// How placing a file into its target ended.
enum class Placing {
    Placed,
    Taken,  // a file is there, which is not replaced
    Failed,
};

// The file a fetch goes into before it is placed: "Down_" + the time of day + "_" + a random part +
// ".dat" in the save folder. It is created exclusively and never through a link, so no other run,
// no planted link and no file of the list can share it, and it stays locked while it is in use. Only
// the user may read it until it is placed: in a shared folder a download in progress is nobody else's.
// Everything reaches it through its descriptor: in a shared folder, another user may swap its name
// for a link to a file of this user's, so the name only serves to place it, and only while it
// still names this very file.
// A run that was killed leaves its file behind; a later run in that folder removes it, unless a live
// run still holds it, or a resume record names it and is younger than the days the settings keep such
// files. What belongs to this user's runs is recorded in the cache folder, so a file of
// the user's that merely looks like one is never touched; a live run keeps its record locked.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A new, empty temporary file in folder (ending with "/") in place of the previous one; its
    // path, or the empty text when none can be made there. Before the first one in a folder, what
    // finished runs left there goes, but for kept files younger than keptDays.
    QString create(const QString& folder, int keptDays);
    // Takes up the file a record names, in place of the previous one, if it still is that very file
    // (not a link; its device, inode and owner as recorded) and no live run holds it; what it holds of
    // the record's ranges, cut to its size. A file longer than the resource is not taken.
    std::optional<Continuation> adopt(const ResumeRecord& record);
    // Deletes the file unless it was moved into place meanwhile.
    void remove();
    // Lets the file go without deleting it: its bytes are kept for a later run.
    void keep();
    // The current file; empty when there is none.
    const QString& path() const { return path_; }
    // Its descriptor, open for reading and writing; -1 when there is none.
    int handle() const { return fd_; }
    // True when path() still names this very file: not removed, moved or swapped for a link.
    bool isIntact() const;
    // Moves the file to target, a file already there replaced only when replace is true, and gives it
    // the usual mode (0666 less the umask); once placed, it is no longer this object's. The move goes
    // through folder, a descriptor of the target's folder, as its name may lead elsewhere by now.
    // Fails when the name no longer is the file's.
    Placing placeAt(int folder, const QString& target, bool replace);
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // Why the last create() made no file.
    const Failure& failure() const { return failure_; }

private:
    // Writes the current file into the record, made at the first file.
    void record(const QString& path);
    Placing place(int folder, const QString& target, bool replace, bool mayCopy);

    QString path_;
    QString record_;     // the cache's record of the file, kept while this object lives
    int recordFd_ = -1;  // holds the record's lock
    qsizetype recordSize_ = 0;
    int fd_ = -1;  // open while the file is in use: it holds the lock
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QString swept_;  // the folder whose leftovers were removed last
    int keptDays_ = 0;
    Failure failure_;
};

}  // namespace quorvex
