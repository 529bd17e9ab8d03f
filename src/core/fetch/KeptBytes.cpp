/*
 * Keeps the account of which bytes of a resource are in the file. KeptBytes guards one
 * Continuation with a mutex and hands out copies, so the arithmetic on a snapshot needs no lock.
 * That arithmetic relies on the ranges being sorted and apart, which add maintains by merging.
 */
#include "core/fetch/KeptBytes.h"

#include <algorithm>
#include <limits>

namespace quorvex {

qint64 Continuation::bytes() const
{
    qint64 total = 0;
    for (const auto& [from, to] : written)
        total += to - from;
    return total;
}

ByteRanges Continuation::missing() const
{
    ByteRanges gaps;
    qint64 at = 0;
    for (const auto& [from, to] : written) {
        if (from > at)
            gaps.emplace_back(at, from);
        at = std::max(at, to);
    }
    // With length 100 and [0,10) and [40,60) written, the gaps are [10,40) and [60,100). An
    // unknown length, -1, adds no tail.
    if (at < length)
        gaps.emplace_back(at, length);
    return gaps;
}

void Continuation::clipTo(qint64 size)
{
    ByteRanges clipped;
    for (const auto& [from, to] : written) {
        if (from < std::min(to, size))
            clipped.emplace_back(from, std::min(to, size));
    }
    written = std::move(clipped);
}

Continuation KeptBytes::snapshot() const
{
    std::lock_guard lock(lock_);
    return state_;
}

quint64 KeptBytes::version() const
{
    std::lock_guard lock(lock_);
    return version_;
}

void KeptBytes::add(qint64 from, qint64 to)
{
    if (from >= to)
        return;
    std::lock_guard lock(lock_);
    ++version_;
    ByteRanges& ranges = state_.written;
    // Each connection writes on from where it stopped: most writes extend the range just before them.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(from, std::numeric_limits<qint64>::max()));
    // Touching counts as overlapping: with [0,10) held, adding [10,20) gives [0,20), not two
    // neighbours.
    if (it != ranges.begin() && std::prev(it)->second >= from) {
        --it;
        it->second = std::max(it->second, to);
    } else {
        it = ranges.insert(it, {from, to});
    }
    // Merge whatever the range now reaches.
    auto next = std::next(it);
    while (next != ranges.end() && next->first <= it->second) {
        it->second = std::max(it->second, next->second);
        next = ranges.erase(next);
    }
}

void KeptBytes::startAfresh(const QByteArray& etag, const QByteArray& lastModified, qint64 length)
{
    std::lock_guard lock(lock_);
    // The count goes on rather than back to 0, so a version noted earlier does not match by
    // chance.
    ++version_;
    state_ = {};
    // If-Range takes only a strong ETag.
    if (!etag.startsWith("W/"))
        state_.etag = etag;
    state_.lastModified = lastModified;
    state_.length = length;
}

}  // namespace quorvex
