#include "core/download/RunOptions.h"

#include "core/settings/Settings.h"

namespace quorvex {

RunLimits RunLimits::fromSettings()
{
    SpeedLimit speed;
    speed.bytesPerSecond = qint64(settings::number(keys::speedLimit)) * 1024;
    speed.scheduled = settings::flag(keys::speedLimitHours);
    speed.from = settings::timeOfDay(keys::speedLimitFrom);
    speed.to = settings::timeOfDay(keys::speedLimitTo);
    return {settings::number(keys::itemsAtOnce), settings::number(keys::connectionsPerSite),
            settings::number(keys::segmentsPerFile), settings::number(keys::retriesPerItem), speed};
}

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
