#pragma once

#include "core/fetch/KeptBytes.h"
#include "core/fetch/HttpHeaders.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvex {

// How the first answer to a request for a whole file goes on. A bounded request asked for the
// file's first part only, so that the server ends that answer itself and tells whether it takes
// ranges at all.
enum class FirstAnswer {
    Whole,        // the answer is the file, on this one connection
    Split,        // the file's first part: the rest goes to further connections (a SegmentPlan)
    Again,        // it cannot be continued safely: the file is asked for again whole, on one connection
    NotTheRange,  // a part where the whole file was asked for, or not the part asked for
};
FirstAnswer judgeFirstAnswer(const ResponseHeaders& answer, bool bounded);

// How one file comes over several connections at once, each writing its range at its offset: the
// range each connection asks for, what becomes of a range whose connection ended, which connection
// races one that fell far behind, and when the file is whole. It knows no socket, no file and no
// clock: the transfer tells it what happened, the time in milliseconds, and does what it answers.
// Part 1 is the transfer's first connection; the plan numbers the others.
class SegmentPlan {
public:
    using Part = int;

    // A new connection for the range [from, to); it asks for its range as ask() tells, which a
    // split may have shortened meanwhile.
    struct Start {
        Part part = 0;
        qint64 from = 0, to = 0;
        bool operator==(const Start&) const = default;
    };
    // What the transfer does next.
    struct Next {
        std::vector<Start> starts;
        std::vector<Part> stops;  // connections to end at once
        // The file changed under its parts and they all ended: it is asked for afresh, whole, on
        // one connection.
        bool again = false;
        // No connection is left: the file is whole(), or failed as its last failed range did.
        bool ended = false;
        // The part's range went back to the open ones: its failure is the file's unless another
        // connection brings the range in.
        bool rangeFailed = false;
        std::optional<qint64> lookInMs;  // look() is due after this many milliseconds
    };

    // A file of length bytes over at most connections at once; inFlight is what a server may have
    // sent of a range already, in the buffers on its way: a range is never cut closer than that
    // ahead of where its connection is, or those bytes would come twice.
    SegmentPlan(qint64 length, int connections, qint64 inFlight, QByteArray etag, QByteArray lastModified);

    // A new file whose first answer, on part 1, holds its first bytes [0, firstEnd): part 1 keeps
    // them and the rest of its share, and the further connections share what is left, each range
    // worth a request. A file too small to gain from more connections comes over part 1 alone.
    std::vector<Start> split(qint64 firstEnd);
    // A kept file: part 1 asks for the first missing range, the further connections for the next
    // ones; one large range alone is shared among them as a new file's would be.
    std::vector<Start> continueKept(const Continuation& kept);

    qint64 length() const { return length_; }
    // The bytes of the file written so far.
    qint64 written() const { return written_; }
    // Every range is in.
    bool whole() const { return open_.empty() && written_ == length_; }
    // The part's range as it asks for it now: [from, to). It is shortened later only by a split,
    // once the part's connection has passed the new end.
    std::pair<qint64, qint64> ask(Part part);
    // Not wanted any more before it started: the file changed, or its range was raced and lost.
    bool wanted(Part part) const;

    // A part's answer came: its range of the same file goes on; a whole answer (200) or a range of
    // another version (validators that differ) mean the file changed; another range is an error of
    // the answer. Interim answers and errors go on: curl fails those by itself.
    enum class Verdict { GoOn, OtherFile, NotTheRange };
    Verdict judge(Part part, const ResponseHeaders& answer) const;
    // A part learned that the file changed (its answer, or a 416 for its range): the others stop,
    // and the file is asked for afresh once all have ended.
    Next otherFile(Part part);

    void connected(Part part, qint64 nowMs);

    // Of bytes that came for a part: where they go, which of them to write, and what follows.
    struct Write {
        qint64 at = 0;     // the offset of the first byte that came
        qint64 take = 0;   // the bytes inside the part's range
        qint64 skip = 0;   // of those, the first ones that the part's rival wrote already
        Part outran = 0;   // the rival this part passed, which stops: its range ends where it got to
        bool rangeIn = false;  // the range is in while the answer goes on: the connection is cut
    };
    Write toWrite(Part part, qint64 bytes) const;
    // The bytes as toWrite() said were written.
    void wrote(Part part, const Write& write);
    // Nothing the part received from at on was written: its range holds what came before.
    void cutAt(Part part, qint64 at);

    // A part's connection ended, cleanly (without an error of its own) or not.
    Next ended(Part part, bool clean, qint64 nowMs);
    // The look that an earlier answer asked for: a part may have fallen behind by now.
    Next look(qint64 nowMs);

    int running() const { return int(parts_.size()); }

private:
    struct Range {
        qint64 offset = 0, end = 0;
        qint64 askedEnd = 0;  // where the answer itself ends: the end of the range asked for
        qint64 received = 0;
        qint64 connectedAt = -1;
        // A slow part and the connection that races it for the rest of its range point at each
        // other; the chaser writes only past what the slow one has, and whichever falls behind stops.
        Part rival = 0;
        bool chasing = false;
        qint64 skipUntil = 0;  // the chaser's: the bytes before this are in the file already
        bool outrun = false;   // lost its race: the rival carries its range
        bool in = false;       // the connection was cut once the range was in
    };
    Part launch(qint64 from, qint64 to, Next& next);
    // A connection is free: it takes a failed range, or half of the largest one still open, or
    // races a part that has fallen far behind.
    void takeWork(qint64 nowMs, Next& next);
    void raceSlowest(qint64 nowMs, Next& next);

    qint64 length_;
    int connections_;
    qint64 inFlight_;
    QByteArray etag_, lastModified_;
    std::map<Part, Range> parts_;  // running
    Part last_ = 1;
    // Ranges no connection has: failed ones, and the rest of the first connection's share.
    std::vector<std::pair<qint64, qint64>> open_;
    qint64 written_ = 0;
    // The parts that came in whole, and how long they took: the speed a running part is held against.
    qint64 doneBytes_ = 0;
    qint64 doneMs_ = 0;
    bool progressed_ = false;  // a part came in whole since the last failure: a failed range may be tried again
    bool changed_ = false;
    bool watching_ = false;  // a look is due
};

}  // namespace quorvex
