#include "core/download/Retries.h"
#include "core/fetch/Protocol.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvex;
using namespace std::chrono_literals;

TEST(RetriesTest, OnlyFailuresThatMayPassAreTransient)
{
    const struct {
        CURLcode code;
        long status;
        bool ftp;
        bool transient;
    } cases[] = {
        {CURLE_COULDNT_CONNECT, 0, false, true},  // refused
        {CURLE_RECV_ERROR, 0, false, true},       // reset while reading
        {CURLE_SEND_ERROR, 0, false, true},       // reset while sending
        {CURLE_GOT_NOTHING, 0, false, true},
        {CURLE_OPERATION_TIMEDOUT, 0, false, true},
        {CURLE_OPERATION_TIMEDOUT, 421, true, true},  // curl's word for an FTP 421
        {CURLE_PARTIAL_FILE, 200, false, true},       // a body cut short
        {CURLE_RANGE_ERROR, 206, false, true},        // not the range asked for
        {CURLE_HTTP_RETURNED_ERROR, 503, false, true},
        {CURLE_HTTP_RETURNED_ERROR, 500, false, true},
        {CURLE_HTTP_RETURNED_ERROR, 599, false, true},
        {CURLE_HTTP_RETURNED_ERROR, 429, false, true},
        {CURLE_HTTP_RETURNED_ERROR, 408, false, true},  // the server timed the request out
        {CURLE_HTTP_RETURNED_ERROR, 404, false, false},
        {CURLE_HTTP_RETURNED_ERROR, 403, false, false},
        {CURLE_HTTP_RETURNED_ERROR, 400, false, false},
        {CURLE_COULDNT_RESOLVE_HOST, 0, false, false},
        {CURLE_COULDNT_RESOLVE_HOST, 0, true, false},
        {CURLE_URL_MALFORMAT, 0, false, false},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, false, false},
        {CURLE_WRITE_ERROR, 200, false, false},  // the disk, not the server
        {CURLE_WRITE_ERROR, 450, true, false},
        {CURLE_ABORTED_BY_CALLBACK, 0, false, false},  // a stop
        {CURLE_OK, 200, false, false},
        {CURLE_FTP_COULDNT_RETR_FILE, 450, true, true},  // FTP: busy, try later
        {CURLE_FTP_COULDNT_RETR_FILE, 451, true, true},
        {CURLE_REMOTE_FILE_NOT_FOUND, 550, true, false},
        {CURLE_LOGIN_DENIED, 530, true, false},
        {CURLE_REMOTE_FILE_NOT_FOUND, 404, false, false},  // an HTTP 4xx is no FTP reply
    };
    for (const auto& c : cases)
        EXPECT_EQ((c.ftp ? Protocol::ftp : Protocol::web).isTransient(c.code, c.status), c.transient)
            << curl_easy_strerror(c.code) << ' ' << c.status << (c.ftp ? " ftp" : "");
}

// curl reads both forms of Retry-After into seconds from now; a date gone by comes out below zero.
TEST(RetriesTest, RetryAfterAsCurlReadsIt)
{
    const struct {
        qint64 seconds;
        std::optional<std::chrono::seconds> wait;
    } cases[] = {
        {5, 5s},
        {600, 600s},
        {601, 600s},  // at most ten minutes
        {std::numeric_limits<qint64>::max(), 600s},
        {0, std::nullopt},  // no header, or one curl could not read
        {-30, std::nullopt},
        {std::numeric_limits<qint64>::min(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryAfterWait(c.seconds), c.wait) << c.seconds;
}

TEST(RetriesTest, WaitsDoubleUpToAMinuteWithJitter)
{
    const struct {
        int attempt;
        std::chrono::milliseconds first;
        std::optional<std::chrono::seconds> retryAfter;
        double jitter;
        std::chrono::milliseconds wait;
    } cases[] = {
        {1, 1000ms, std::nullopt, 0.5, 1000ms},
        {2, 1000ms, std::nullopt, 0.5, 2000ms},
        {3, 1000ms, std::nullopt, 0.5, 4000ms},
        {6, 1000ms, std::nullopt, 0.5, 32000ms},
        {7, 1000ms, std::nullopt, 0.5, 60000ms},
        {10, 1000ms, std::nullopt, 0.5, 60000ms},
        {1, 1000ms, std::nullopt, 0.0, 800ms},   // -20%
        {1, 1000ms, std::nullopt, 1.0, 1200ms},  // +20%
        {10, 1000ms, std::nullopt, 1.0, 72000ms},
        {3, 10ms, std::nullopt, 0.5, 40ms},  // as tests shorten it
        {1, 1000ms, 30s, 0.0, 30000ms},      // the server's own wait, without jitter
        {1, 1000ms, 900s, 0.5, 600000ms},
        // A server's wait never shortens the backoff: the longer of the two.
        {5, 1000ms, 0s, 1.0, 19200ms},
        {3, 1000ms, 1s, 0.5, 4000ms},
        {1, 1000ms, 1s, 1.0, 1200ms},
        {1, 1000ms, 2s, 1.0, 2000ms},
        {10, 1000ms, 61s, 1.0, 72000ms},
        {10, 1000ms, 73s, 1.0, 73000ms},
        // Out of range: no wait below nothing, no doubling past the cap.
        {1, -5000ms, std::nullopt, 0.5, 0ms},
        {std::numeric_limits<int>::max(), 1ms, std::nullopt, 0.5, 60000ms},
        {std::numeric_limits<int>::max(), 0ms, std::nullopt, 0.5, 0ms},
        {1, 1000ms, std::nullopt, std::numeric_limits<double>::quiet_NaN(), 800ms},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryWait(c.attempt, c.first, c.retryAfter, c.jitter), c.wait)
            << c.attempt << ' ' << c.first.count() << ' ' << c.jitter;
}
