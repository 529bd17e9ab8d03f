/*
 * Checks how a cookies.txt text becomes the Cookie header of a request. A fixed export goes
 * through CookieJar::parse, and headerFor is then asked what the jar sends to a range of
 * addresses. The time is an argument there, so the results do not hang on the clock. The second
 * test goes through CookieJar::read with a real file in the test home directory, taking it past
 * the line limit and then the file limit.
 */
#include "QtPrint.h"
#include "TestHome.h"
#include "core/net/Cookies.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;
using net::CookieJar;

namespace {
// Lies between the export's two expiry times: 1600000000 has passed, 1800000000 is still to come.
constexpr qint64 now = 1700000000;

// A file as browsers' export tools write one, with a line of each kind that is passed over.
const char* const exported =
    "# Netscape HTTP Cookie File\r\n"
    "# https://curl.se/docs/http-cookies.html\r\n"
    "\r\n"
    ".example.com\tTRUE\t/\tFALSE\t0\tsession\ts1\r\n"
    "example.com\tFALSE\t/\tFALSE\t1800000000\thostonly\th1\n"
    ".example.com\tTRUE\t/dl\tFALSE\t1800000000\tdeep\td1\n"
    ".example.com\tTRUE\t/\tTRUE\t1800000000\tsecure\tx1\n"
    ".example.com\tTRUE\t/\tFALSE\t1600000000\texpired\te1\n"
    "#HttpOnly_.example.com\tTRUE\t/\tFALSE\t1800000000\tlogin\tabc=def\n"
    "other.example\tFALSE\t/\tFALSE\t0\tother\to1\n"
    "127.0.0.1\tFALSE\t/\tFALSE\t0\taddress\ta1\n"
    "\n"
    ".com\tTRUE\t/\tFALSE\t0\ttoplevel\tt1\n"
    "bad domain\tFALSE\t/\tFALSE\t0\tn\tv\n"
    ".example.com\tyes\t/\tFALSE\t0\tn\tv\n"
    ".example.com\tTRUE\tnoslash\tFALSE\t0\tn\tv\n"
    ".example.com\tTRUE\t/\tFALSE\tsoon\tn\tv\n"
    ".example.com\tTRUE\t/\tFALSE\t0\tsplit\ta;b\n"
    ".example.com\tTRUE\t/\tFALSE\t0\tn=x\tv\n"
    "too\tfew\tfields\n";
}  // namespace

TEST(CookiesTest, ACookieGoesOnlyToItsDomainAndPathOverItsSchemeUntilItExpires)
{
    const CookieJar jar = CookieJar::parse(exported);
    // The expired cookie counts among the eight, as parse is given no time; headerFor leaves it
    // out. Comments and blank lines are not counted as passed over, but a line opening with
    // "#HttpOnly_" is a cookie.
    EXPECT_EQ(jar.cookies().size(), 8u);
    EXPECT_EQ(jar.passedOver(), 8);
    EXPECT_TRUE(jar.cookies()[5].httpOnly);

    // The longer path goes first: "deep" with /dl precedes "session", which stands earlier in the
    // export. Paths match at a slash, so /dl covers /dl/a.zip but not /dlx/a.zip.
    const struct {
        const char* url;
        const char* header;
    } cases[] = {
        {"http://example.com/a.zip", "session=s1; hostonly=h1; login=abc=def"},
        {"http://www.example.com/a.zip", "session=s1; login=abc=def"},
        {"https://WWW.Example.COM./a.zip", "session=s1; secure=x1; login=abc=def"},
        {"http://dl.example.com/dl/a.zip", "deep=d1; session=s1; login=abc=def"},
        {"http://dl.example.com/dl", "deep=d1; session=s1; login=abc=def"},
        {"http://dl.example.com/dlx/a.zip", "session=s1; login=abc=def"},
        {"http://badexample.com/", ""},
        {"http://example.com.evil.test/", ""},
        {"http://sub.other.example/", ""},
        {"http://other.example", "other=o1"},
        {"http://127.0.0.1:8080/x", "address=a1"},
        {"ftp://example.com/a.zip", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jar.headerFor(QUrl(QString::fromLatin1(c.url)), now), QByteArray(c.header)) << c.url;
    // An expiry of 0 means none. Compared as a time, it would already have passed at 0.
    EXPECT_EQ(jar.headerFor(QUrl(QStringLiteral("http://other.example/")), 0), "other=o1") << "a session's lasts";
    EXPECT_EQ(jar.headerFor(QUrl(QStringLiteral("http://example.com/")), 1800000000), "session=s1")
        << "the moment it expires it goes";
}

TEST(CookiesTest, AFileIsReadWithinItsBounds)
{
    // The first read needs the file to be absent, so it comes before the file is made.
    const QString file = test::homeDir() + QStringLiteral("/cookies.txt");
    QString why;
    EXPECT_FALSE(CookieJar::read(file, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("无法读取 cookie 文件"))) << why.toStdString();

    // The value alone fills the limit, so the fields before it take the line over. The short
    // cookie after it shows that reading goes on.
    QByteArray text = QByteArray("h.example\tFALSE\t/\tFALSE\t0\tlong\t") + QByteArray(CookieJar::maxLineBytes, 'v') +
                      "\nh.example\tFALSE\t/\tFALSE\t0\tshort\tv\n";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    out.close();
    const auto jar = CookieJar::read(file, &why);
    ASSERT_TRUE(jar);
    EXPECT_EQ(jar->headerFor(QUrl(QStringLiteral("http://h.example/")), now), "short=v") << "a line too long is passed over";

    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(CookieJar::maxFileBytes + 1));
    out.close();
    EXPECT_FALSE(CookieJar::read(file, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("超过 8 MiB"))) << why.toStdString();
}
