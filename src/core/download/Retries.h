#pragma once

#include "core/fetch/HttpHeaders.h"

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quorvex {

// The retries of one item: how long to wait before the next fetch.

inline constexpr std::chrono::milliseconds firstRetryWaitDefault{1000};
inline constexpr std::chrono::milliseconds longestRetryWait{60000};

// The wait before the attempt-th retry (1 for the first): firstWait doubled for each retry before,
// at most longestRetryWait, moved by up to ±20% as jitter (from 0 to 1) says, so that many clients
// do not come back at once; the server's Retry-After where it asks for longer, never for less.
std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds firstWait,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter);

// The first wait: firstRetryWaitDefault, or the milliseconds in QUORVEX_RETRY_FIRST_WAIT_MS, which
// tests set to keep their waits short.
std::chrono::milliseconds firstRetryWait();

}  // namespace quorvex
