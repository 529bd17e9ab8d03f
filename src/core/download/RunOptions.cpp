/*
 * Brings a run's four counts into the ranges set for them, in a copy that keeps the speed limit
 * unchanged.
 */
#include "core/download/RunOptions.h"

#include "core/settings/Settings.h"

namespace quorvex {

RunLimits RunLimits::clamped() const
{
    RunLimits c = *this;
    c.items = counts::itemsAtOnce.clamp(items);
    c.perSite = counts::connectionsPerSite.clamp(perSite);
    c.segments = counts::segmentsPerFile.clamp(segments);
    c.retries = counts::retriesPerItem.clamp(retries);
    return c;
}

}  // namespace quorvex
