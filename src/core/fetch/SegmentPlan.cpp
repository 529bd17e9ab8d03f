#include "core/fetch/SegmentPlan.h"

#include <algorithm>

namespace quorvex {

namespace {

// Smaller files gain less from more connections than the requests cost.
constexpr qint64 segmentedLength = 4 * 1024 * 1024;
// A connection that is done takes half of a range only when both halves are worth a request.
constexpr qint64 smallestSplit = 1024 * 1024;
// A part is held against the finished ones once it has had a connection this long, and raced when
// it goes at less than their speed divided by slowerBy.
constexpr qint64 judgedAfterMs = 1000;
constexpr qint64 slowerBy = 8;

// The validators a part's answer gives are those of the file its ranges are of; one it leaves out
// says nothing either way.
bool agree(const QByteArray& said, const QByteArray& known)
{
    return said.isEmpty() || known.isEmpty() || said == known;
}

}  // namespace

FirstAnswer judgeFirstAnswer(const ResponseHeaders& answer, bool bounded)
{
    if (answer.status < 200 || answer.status >= 400 || answer.status != 206)
        return FirstAnswer::Whole;  // an interim answer or an error, which curl fails by itself; or the file
    const std::optional<ContentRange>& range = answer.range;
    if (!range && bounded)
        return FirstAnswer::Again;  // a part of a length not told: the file comes whole
    if (!range || range->first != 0 || (!bounded && range->last + 1 != range->total))
        return FirstAnswer::NotTheRange;
    if (range->last + 1 == range->total)
        return FirstAnswer::Whole;
    // Without a validator nothing would tell that the rest still comes from the same file.
    return answer.validator().isEmpty() ? FirstAnswer::Again : FirstAnswer::Split;
}

SegmentPlan::SegmentPlan(qint64 length, int connections, qint64 inFlight, QByteArray etag, QByteArray lastModified)
    : length_(length), connections_(std::max(1, connections)), inFlight_(inFlight), etag_(std::move(etag)),
      lastModified_(std::move(lastModified))
{
}

std::vector<SegmentPlan::Start> SegmentPlan::split(qint64 firstEnd)
{
    Next next;
    parts_[1] = Range{0, firstEnd, firstEnd};
    if (length_ < segmentedLength)
        connections_ = 1;
    qint64 from = firstEnd;
    if (connections_ == 1) {
        open_.emplace_back(from, length_);  // part 1 asks for it once its first bytes are in
        return {};
    }
    // Part 1 goes on with the rest of its share once its first bytes are in.
    const qint64 share = length_ / connections_;
    if (from < share) {
        open_.emplace_back(from, share);
        from = share;
    }
    const qint64 rest = length_ - from;
    const int parts = int(std::clamp<qint64>(rest / smallestSplit, 1, connections_ - 1));
    for (int i = 0; i < parts; ++i)
        launch(from + rest * i / parts, from + rest * (i + 1) / parts, next);
    return next.starts;
}

std::vector<SegmentPlan::Start> SegmentPlan::continueKept(const Continuation& kept)
{
    Next next;
    const ByteRanges missing = kept.missing();
    written_ = kept.bytes();
    Range& first = parts_[1] = Range{missing.front().first, missing.front().second, missing.front().second};
    // The last open range is handed out first.
    open_.assign(missing.rbegin(), std::prev(missing.rend()));
    while (running() < connections_ && !open_.empty()) {
        const auto [from, to] = open_.back();
        open_.pop_back();
        launch(from, to, next);
    }
    // One large range left: the free connections share it.
    const qint64 left = first.end - first.offset;
    if (running() == 1 && connections_ > 1 && left >= segmentedLength) {
        const qint64 share = left / connections_;
        const qint64 start = first.offset, stop = first.end;
        first.end = first.askedEnd = start + share;
        for (int i = 1; i < connections_; ++i)
            launch(start + i * share, i + 1 == connections_ ? stop : start + (i + 1) * share, next);
    }
    return next.starts;
}

std::pair<qint64, qint64> SegmentPlan::ask(Part part)
{
    Range& r = parts_.at(part);
    r.askedEnd = r.end;
    return {r.offset, r.end};
}

bool SegmentPlan::wanted(Part part) const
{
    const auto found = parts_.find(part);
    return !changed_ && found != parts_.end() && !found->second.outrun;
}

SegmentPlan::Verdict SegmentPlan::judge(Part part, const ResponseHeaders& answer) const
{
    // A 416 is looked at once the part ended.
    if (answer.status < 200 || answer.status >= 400)
        return Verdict::GoOn;
    const bool sameFile = agree(answer.etag, etag_) && agree(answer.lastModified, lastModified_);
    if (answer.status == 200 || (answer.status == 206 && !sameFile))
        return Verdict::OtherFile;
    const std::optional<ContentRange>& range = answer.range;
    if (answer.status == 206 && range && range->first == parts_.at(part).offset && range->total == length_)
        return Verdict::GoOn;
    return Verdict::NotTheRange;
}

SegmentPlan::Next SegmentPlan::otherFile(Part part)
{
    Next next;
    changed_ = true;
    for (const auto& [other, range] : parts_) {
        if (other != part)
            next.stops.push_back(other);
    }
    return next;
}

void SegmentPlan::connected(Part part, qint64 nowMs)
{
    if (const auto found = parts_.find(part); found != parts_.end())
        found->second.connectedAt = nowMs;
}

SegmentPlan::Write SegmentPlan::toWrite(Part part, qint64 bytes) const
{
    const Range& r = parts_.at(part);
    Write w;
    w.at = r.offset + r.received;
    // A connection whose range was shortened meanwhile stops where the next range begins.
    w.take = std::clamp<qint64>(r.end - w.at, 0, bytes);
    // A chaser does not write again what the slow part it races has written.
    w.skip = std::clamp<qint64>(r.skipUntil - w.at, 0, w.take);
    if (r.rival && r.chasing && w.take > w.skip)
        w.outran = r.rival;
    // A body that goes on past the range is cut as soon as the range is in: a capped server may
    // hold its next bytes back for a while, and the file waits for nothing after them.
    w.rangeIn = w.take < bytes || (w.at + w.take == r.end && r.end != r.askedEnd);
    return w;
}

void SegmentPlan::wrote(Part part, const Write& w)
{
    Range& r = parts_.at(part);
    r.received += w.take;
    written_ += w.take - w.skip;
    r.in = r.in || w.rangeIn;
    if (!r.rival)
        return;
    Range& rival = parts_.at(r.rival);
    if (!r.chasing) {
        rival.skipUntil = w.at + w.take;
    } else if (w.outran) {
        // The chaser wrote past the slow part: what that one has stays, the chaser writes on from there.
        rival.rival = 0;
        rival.outrun = true;
        rival.end = rival.offset + rival.received;
        r.rival = 0;
    }
}

void SegmentPlan::cutAt(Part part, qint64 at)
{
    Range& r = parts_.at(part);
    if (at < r.offset || at > r.offset + r.received)
        return;
    written_ -= r.offset + r.received - at;
    r.received = at - r.offset;
    r.in = false;
}

SegmentPlan::Next SegmentPlan::ended(Part part, bool clean, qint64 nowMs)
{
    Next next;
    const auto found = parts_.find(part);
    if (found == parts_.end())
        return next;
    const Range r = found->second;
    parts_.erase(found);
    if (changed_) {
        next.again = parts_.empty();
        return next;
    }
    Range* rival = nullptr;
    if (r.rival) {
        rival = &parts_.at(r.rival);
        rival->rival = 0;
    }
    const bool whole = r.in || (clean && r.offset + r.received >= r.end);
    if (r.outrun) {
        takeWork(nowMs, next);  // its rival carries the range; this connection is free
    } else if (rival && !whole) {
        // Failed while its rival goes on: the rival carries the range.
    } else if (whole) {
        if (rival) {
            // The slow part came in first after all: the chaser stops.
            rival->outrun = true;
            next.stops.push_back(r.rival);
        }
        doneBytes_ += r.received;
        doneMs_ += r.connectedAt >= 0 ? nowMs - r.connectedAt : 0;
        progressed_ = true;
        takeWork(nowMs, next);
    } else {
        open_.emplace_back(r.offset + r.received, r.end);
        next.rangeFailed = true;
        // With no connection left, a failed range is tried again only after some range came in.
        if (parts_.empty() && std::exchange(progressed_, false))
            takeWork(nowMs, next);
    }
    next.ended = parts_.empty();
    return next;
}

SegmentPlan::Next SegmentPlan::look(qint64 nowMs)
{
    Next next;
    watching_ = false;
    takeWork(nowMs, next);
    return next;
}

SegmentPlan::Part SegmentPlan::launch(qint64 from, qint64 to, Next& next)
{
    const Part part = ++last_;
    parts_[part] = Range{from, to, to};
    next.starts.push_back({part, from, to});
    return part;
}

void SegmentPlan::takeWork(qint64 nowMs, Next& next)
{
    if (changed_ || running() >= connections_)
        return;
    if (!open_.empty()) {
        const auto [from, to] = open_.back();
        open_.pop_back();
        launch(from, to, next);
        return;
    }
    Range* largest = nullptr;
    qint64 most = 0;
    for (auto& [part, r] : parts_) {
        if (r.outrun || r.rival)
            continue;  // a range raced for keeps its end
        const qint64 left = r.end - (r.offset + r.received);
        if (left > most) {
            most = left;
            largest = &r;
        }
    }
    if (largest) {
        const qint64 middle = largest->offset + largest->received + std::max(most / 2, inFlight_);
        if (largest->end - middle >= smallestSplit) {
            const qint64 end = largest->end;
            largest->end = middle;
            launch(middle, end, next);
            return;
        }
    }
    raceSlowest(nowMs, next);
}

void SegmentPlan::raceSlowest(qint64 nowMs, Next& next)
{
    if (doneBytes_ <= 0 || parts_.empty())
        return;  // nothing to hold the parts against, or nothing to race
    const double done = double(doneBytes_) / double(std::max<qint64>(doneMs_, 1));
    Part slowest = 0;
    double slowestRate = 0;
    qint64 lookAgain = judgedAfterMs;
    for (const auto& [part, r] : parts_) {
        if (r.outrun || r.rival || r.connectedAt < 0 || r.offset + r.received >= r.end)
            continue;
        const qint64 age = nowMs - r.connectedAt;
        if (age < judgedAfterMs) {
            lookAgain = std::min(lookAgain, judgedAfterMs - age);
            continue;
        }
        const double rate = double(r.received) / double(age);
        if (rate * slowerBy < done && (!slowest || rate < slowestRate)) {
            slowest = part;
            slowestRate = rate;
        }
    }
    if (!slowest) {
        // A connection has nothing to do: a part may yet fall behind.
        if (!std::exchange(watching_, true))
            next.lookInMs = lookAgain;
        return;
    }
    Range& slow = parts_.at(slowest);
    const qint64 at = slow.offset + slow.received;
    const Part chaser = launch(at, slow.end, next);
    Range& c = parts_.at(chaser);
    c.chasing = true;
    c.skipUntil = at;
    c.rival = slowest;
    slow.rival = chaser;
}

}  // namespace quorvex
