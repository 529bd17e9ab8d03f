#pragma once

#include "core/fetch/HttpHeaders.h"

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quorvex {

// The retries of one item: which failures may pass, and how long to wait before the next fetch.

inline constexpr std::chrono::milliseconds firstRetryWaitDefault{1000};
inline constexpr std::chrono::milliseconds longestRetryWait{60000};

// A failure worth a retry: a refused or reset connection, a time-out, a body cut short, an HTTP
// 5xx, 429 or 408 (status is the final answer's), or an FTP server's 4xx reply, which says "later".
// A name that does not resolve, a bad address, another refusal, a local write error or a stop
// would only fail again.
bool isTransientFailure(int curlCode, long status, bool ftp);

// The wait before the attempt-th retry (1 for the first): firstWait doubled for each retry before,
// at most longestRetryWait, moved by up to ±20% as jitter (from 0 to 1) says, so that many clients
// do not come back at once; the server's Retry-After where it asks for longer, never for less.
std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds firstWait,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter);

// The first wait: firstRetryWaitDefault, or the milliseconds in QUORVEX_RETRY_FIRST_WAIT_MS, which
// tests set to keep their waits short.
std::chrono::milliseconds firstRetryWait();

}  // namespace quorvex
