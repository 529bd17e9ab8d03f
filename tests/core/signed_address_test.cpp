/*
 * Checks, with a table of addresses, when a refused download counts as an expired link and not as
 * an ordinary error. Three things must come together: a 403 or 410, bytes of the file already
 * held, and a signature or expiry parameter in the query.
 */
#include "core/net/SignedAddress.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(SignedAddressTest, A403Or410AfterPartOfASignedFileIsAnExpiredLink)
{
    const struct {
        const char* url;
        int status;
        // How many bytes had come before the refusal. One is enough; with 0 the link may never
        // have worked, so the same address and status give false.
        qint64 held;
        // Parameter names match in any case, and they need a value: "sign=" does not count. The
        // word elsewhere does not count either, be it as a value (name=sign), in the path or after
        // the #.
        bool expired;
    } cases[] = {
        // The signatures of the stores and CDNs, in any case.
        {"https://b.s3.amazonaws.com/f.iso?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Expires=3600&X-Amz-Signature=ab", 403,
         1, true},
        {"https://b.oss-cn-hangzhou.aliyuncs.com/f.iso?OSSAccessKeyId=k&Expires=1700000000&Signature=s", 403, 1, true},
        {"https://cdn.example/f.iso?auth_key=1700000000-0-0-abc", 410, 5, true},
        {"https://pan.example/file/f.iso?fid=3&sign=abc&t=1700000000", 403, 100, true},
        {"https://cos.example/f.iso?q-sign-algorithm=sha1&q-sign-time=1;2&q-signature=x", 403, 1, true},
        {"https://d.cloudfront.net/f.iso?Expires=1&Signature=s&Key-Pair-Id=k", 403, 1, true},
        {"https://acct.blob.core.windows.net/c/f.iso?sv=2020&se=2024-01-01&sig=abc", 403, 1, true},
        {"https://q.example/f.iso?e=1700000000&token=abc", 403, 1, true},
        {"http://127.0.0.1/secure/f.iso?md5=abc&expires=1700000000", 403, 1, true},
        {"https://h.example/f.iso?EXPIRES=1", 403, 1, true},
        // Not expired: nothing had come, another answer, or nothing signs the address.
        {"https://cdn.example/f.iso?auth_key=1700000000-0-0-abc", 403, 0, false},
        {"https://cdn.example/f.iso?auth_key=1700000000-0-0-abc", 404, 1, false},
        {"https://cdn.example/f.iso?auth_key=1700000000-0-0-abc", 401, 1, false},
        {"https://cdn.example/f.iso?auth_key=1700000000-0-0-abc", 500, 1, false},
        {"https://h.example/f.iso", 403, 1, false},
        {"https://h.example/f.iso?id=3&name=sign", 403, 1, false},
        {"https://h.example/f.iso?sign=", 403, 1, false},
        {"https://h.example/sign/f.iso#Expires=1", 403, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::isExpiredSignedLink(QString::fromUtf8(c.url), c.status, c.held), c.expired)
            << c.url << " " << c.status << " " << c.held;
}
