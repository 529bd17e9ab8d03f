#include "core/download/Retries.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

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
        EXPECT_EQ(isTransientFailure(c.code, c.status, c.ftp), c.transient)
            << curl_easy_strerror(c.code) << ' ' << c.status << (c.ftp ? " ftp" : "");
}

TEST(RetriesTest, RetryAfterInSecondsOrAsADate)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(21, 30, 0), Qt::UTC);
    const struct {
        const char* value;
        std::optional<std::chrono::seconds> wait;
    } cases[] = {
        {"5", 5s},
        {" 0 ", 0s},
        {"600", 600s},
        {"601", 600s},  // at most ten minutes
        {"99999999999999999999999", 600s},
        {"Tue, 15 Dec 2026 21:30:07 GMT", 7s},
        {"Tue, 15 Dec 2026 22:30:00 GMT", 600s},
        {"Tue, 15 Dec 2026 21:29:00 GMT", 0s},  // gone by
        {"Tuesday, 15-Dec-26 21:30:30 GMT", 30s},
        {"Tue Dec 15 21:31:00 2026", 60s},
        {"Tue Dec  1 21:31:00 2026", 0s},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Tue, 15 Dec 2026 21:30:07", std::nullopt},  // no zone
        {"Tue, 32 Dec 2026 21:30:07 GMT", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryAfterWait(c.value, now), c.wait) << c.value;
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
        {5, 1000ms, 0s, 1.0, 0ms},
        {1, 1000ms, 900s, 0.5, 600000ms},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retryWait(c.attempt, c.first, c.retryAfter, c.jitter), c.wait)
            << c.attempt << ' ' << c.first.count() << ' ' << c.jitter;
}
