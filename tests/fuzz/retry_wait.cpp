// The wait before a retry, from any attempt count, first wait, Retry-After value (as curl hands it
// over, from any header) and jitter: never below nothing, never below the backoff or the server's
// wait, never above the caps.
#include "Fuzz.h"
#include "core/download/Retries.h"

#include <cstring>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t attempt = 0;
    std::int64_t firstMs = 0, retryAfter = 0;
    double jitter = 0;
    std::uint8_t bytes[28] = {};
    std::memcpy(bytes, data, std::min(size, sizeof bytes));
    std::memcpy(&attempt, bytes, 4);
    std::memcpy(&firstMs, bytes + 4, 8);
    std::memcpy(&retryAfter, bytes + 12, 8);
    std::memcpy(&jitter, bytes + 20, 8);  // any bits: NaN and infinities too

    const std::optional<std::chrono::seconds> server = retryAfterWait(retryAfter);
    check(server.has_value() == (retryAfter > 0), "a wait only for a Retry-After ahead");
    if (server)
        check(server->count() >= 1 && *server <= longestRetryAfter, "at most ten minutes");

    const std::chrono::milliseconds backoff =
        retryWait(attempt, std::chrono::milliseconds(firstMs), std::nullopt, jitter);
    check(backoff.count() >= 0, "no wait below nothing");
    check(backoff <= longestRetryWait * 6 / 5, "the backoff doubles up to a minute, and 20% more at most");
    const std::chrono::milliseconds wait = retryWait(attempt, std::chrono::milliseconds(firstMs), server, jitter);
    check(wait >= backoff, "the server's wait never shortens the backoff");
    if (server)
        check(wait >= *server, "the server's wait is waited out");
    check(wait <= std::max<std::chrono::milliseconds>(longestRetryWait * 6 / 5, longestRetryAfter), "the caps hold");
    return 0;
}
