/*
 * Lays an item's own folder and connection counts over a copy of the run's options, then clamps
 * the merged limits.
 */
#include "core/download/PerItemOptions.h"

namespace quorvex {

RunOptions PerItemOptions::over(const RunOptions& run) const
{
    RunOptions o = run;
    if (!folder.isEmpty())
        o.folder = folder;
    if (segments)
        o.limits.segments = *segments;
    if (perSite)
        o.limits.perSite = *perSite;
    o.limits = o.limits.clamped();
    return o;
}

}  // namespace quorvex
