/*
 * Works out the pause before another attempt from the attempt's number, a random share and the
 * wait a server asked for.
 */
#include "core/download/Retries.h"

#include <algorithm>

namespace quorvex {

std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds firstWait,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter)
{
    using namespace std::chrono_literals;
    std::chrono::milliseconds wait = std::clamp(firstWait, 0ms, longestRetryWait);
    for (int i = 1; i < attempt && wait > 0ms && wait < longestRetryWait; ++i)
        wait = std::min(wait * 2, longestRetryWait);
    // Spreads the capped wait by 0.8 to 1.2: attempt 3 from 1000 ms doubles twice to 4000, if the
    // cap allows, and jitter 1 makes it 4800.
    const double factor = 0.8 + 0.4 * (jitter > 0 ? std::min(jitter, 1.0) : 0.0);
    const std::chrono::milliseconds backoff(qint64(double(wait.count()) * factor + 0.5));
    if (!retryAfter)
        return backoff;
    // The server's wait, itself capped, can only lengthen the pause.
    return std::max<std::chrono::milliseconds>(backoff, std::min(*retryAfter, longestRetryAfter));
}

std::chrono::milliseconds firstRetryWait()
{
    bool ok = false;
    const int milliseconds = qEnvironmentVariableIntValue("QUORVEX_RETRY_FIRST_WAIT_MS", &ok);
    return ok && milliseconds >= 0 ? std::chrono::milliseconds(milliseconds) : firstRetryWaitDefault;
}

}  // namespace quorvex
