#pragma once

#include "core/download/TargetOrder.h"

#include <functional>

namespace quorvex {

// The targets the items of a run are to take, settled in the order the items started (TargetOrder):
// an item that may not take its target yet looks again, from the event loop, once an item before it
// that could take the same name is through or named.
class TargetReservations {
public:
    int enter(const QString& folder, const QStringList& families) { return order_.enter(folder, families); }
    // The item's name is known now, or has changed.
    void describe(int item, const QStringList& families);
    // True when the item may take its target now; otherwise retry runs later.
    bool mayClaim(int item, std::function<void()> retry);
    // The item is through (placed, skipped, failed or dropped).
    void leave(int item);
    // A new run numbers afresh.
    void clear() { order_.clear(); }

private:
    TargetOrder order_;
};

}  // namespace quorvex
