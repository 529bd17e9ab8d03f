/*
 * Pins down how HTTP header text becomes typed values: content ranges, status codes, lengths,
 * validators, and the lines fit to be sent. Raw lines go one at a time into readHeaderLine, which
 * returns the kind of line and stores what it learned in the answer of the HeaderReading it is
 * given. A status line has to come first, since it opens the header and clears what an earlier
 * answer left. Most tests run a table of literal inputs and print the input on failure, so a new
 * case is one more row.
 */
#include "core/fetch/HttpHeaders.h"

#include <QList>

#include <gtest/gtest.h>

using namespace quorvex;

TEST(HttpHeadersTest, ContentRangeValues)
{
    // Both ends are inclusive and count from 0, so the last byte must stay below the total:
    // 100-199/200 is the second half of 200 bytes, while 0-10/10 would need an eleventh byte.
    // Numbers of 18 digits pass; the 19-digit row is refused although its total still fits a
    // signed 64-bit integer.
    const struct {
        const char* value;
        std::optional<ContentRange> range;
    } cases[] = {
        {"bytes 0-1023/16777216", ContentRange{0, 1023, 16777216}},
        {"bytes 100-199/200", ContentRange{100, 199, 200}},
        {"bytes 0-0/1", ContentRange{0, 0, 1}},
        {"  Bytes 5-9/10  ", ContentRange{5, 9, 10}},
        {"bytes 999999999999999998-999999999999999998/999999999999999999",
         ContentRange{999999999999999998, 999999999999999998, 999999999999999999}},
        // A length not known, or no range satisfied: nothing to join.
        {"bytes 0-9/*", std::nullopt},
        {"bytes */10", std::nullopt},
        // Out of order, or past the total.
        {"bytes 10-9/20", std::nullopt},
        {"bytes 0-10/10", std::nullopt},
        {"bytes 0-9/0", std::nullopt},
        // Not numbers as HTTP writes them.
        {"bytes -1-9/10", std::nullopt},
        {"bytes +0-9/10", std::nullopt},
        {"bytes 0 -9/10", std::nullopt},
        {"bytes 0-9/ 10", std::nullopt},
        {"bytes 0x0-9/10", std::nullopt},
        {"bytes 0-9/10/20", std::nullopt},
        {"bytes 0-9", std::nullopt},
        {"bytes 0-9223372036854775806/9223372036854775807", std::nullopt},
        {"bytes 0-99999999999999999999/999999999999999999999", std::nullopt},
        // Another unit, or the request's form.
        {"items 0-9/10", std::nullopt},
        {"bytes=0-9/10", std::nullopt},
        {"bytes0-9/10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseContentRange(c.value), c.range) << c.value;
}

// A redirect's header says nothing of the answer it leads to; only what lies inside a header counts.
TEST(HttpHeadersTest, EachStatusLineStartsAnAnswerAfresh)
{
    HeaderReading r;
    // A reference into r, so the checks below see the effect of each later line without fetching
    // the answer again.
    const ResponseHeaders& h = r.answer;
    // These lines keep their CR LF, the second answer's come without; both must read alike, and
    // the line end must not become part of a value.
    const QList<QByteArray> redirect = {"HTTP/1.1 302 Found\r\n", "Location: ftp://x/f\r\n", "ETag: \"old\"\r\n",
                                        "Content-Range: bytes 0-1/2\r\n", "\r\n"};
    const QList<HeaderLine> kinds = {HeaderLine::Status, HeaderLine::Field, HeaderLine::Field, HeaderLine::Field,
                                     HeaderLine::End};
    for (qsizetype i = 0; i < redirect.size(); ++i)
        EXPECT_EQ(readHeaderLine(r, redirect[i]), kinds[i]) << redirect[i].constData();
    // The blank line closes the header but clears nothing: its fields stay readable until the next
    // status line.
    EXPECT_TRUE(h.hasLocation);
    EXPECT_TRUE(h.locationIsFtp);
    EXPECT_EQ(h.etag, "\"old\"");

    EXPECT_EQ(readHeaderLine(r, "ETag: \"outside\""), HeaderLine::Other) << "an FTP reply, or a trailer";
    EXPECT_EQ(h.etag, "\"old\"");

    // The new status line must wipe the location, its FTP flag and the old tag, as no line here
    // sets them again. Field names are matched in any case, and so is the value BYTES.
    for (const char* line : {"HTTP/2 206", "accept-ranges: BYTES", "last-modified: Thu, 01 Jan 2026 00:00:00 GMT",
                             "CONTENT-DISPOSITION: attachment; filename=a.bin", "content-range: bytes 2-3/4"})
        readHeaderLine(r, line);
    EXPECT_FALSE(h.hasLocation);
    EXPECT_FALSE(h.locationIsFtp);
    EXPECT_TRUE(h.acceptsRanges);
    EXPECT_TRUE(h.etag.isEmpty());
    EXPECT_EQ(h.lastModified, "Thu, 01 Jan 2026 00:00:00 GMT");
    EXPECT_EQ(h.disposition, "attachment; filename=a.bin");
    EXPECT_EQ(h.range, (ContentRange{2, 3, 4}));
    // No blank line has followed HTTP/2 206, so the reading is still inside that header.
    EXPECT_TRUE(r.inHeader);
}

// Validators go back to the server as If-Range: what could not go back as it came is no validator.
TEST(HttpHeadersTest, ValidatorsThatCanBeSentBack)
{
    // A strong tag wins over the date. A weak one (W/) gives way to it, because If-Range needs a
    // strong match, and with no date the validator is empty. Bytes above 0x7f may stay in a tag; a
    // space, a CR or a control character may not.
    const struct {
        const char* etag;
        const char* lastModified;
        QByteArray validator;
    } cases[] = {
        {"\"a\"", "Thu, 01 Jan 2026 00:00:00 GMT", "\"a\""},
        {"W/\"a\"", "Thu, 01 Jan 2026 00:00:00 GMT", "Thu, 01 Jan 2026 00:00:00 GMT"},
        {"W/\"a\"", nullptr, ""},
        {"\"a\rInjected: 1\"", nullptr, ""},
        {"\"a b\"", nullptr, ""},
        {"\"\xe4\xb8\xad\"", nullptr, "\"\xe4\xb8\xad\""},
        {nullptr, "Thu, 01 Jan 2026\x01 00:00:00 GMT", ""},
        {nullptr, "Thu, 01 Jan 2026 00:00:00 GMT and then some more text that no date has", ""},
    };
    for (const auto& c : cases) {
        HeaderReading r;
        readHeaderLine(r, "HTTP/1.1 200 OK");
        // A null entry means that the header is not sent at all, which is not the same as an empty
        // value. Each row sets at least one of the two, so the failure label below is not null.
        if (c.etag)
            readHeaderLine(r, QByteArray("ETag: ") + c.etag);
        if (c.lastModified)
            readHeaderLine(r, QByteArray("Last-Modified: ") + c.lastModified);
        EXPECT_EQ(r.answer.validator(), c.validator) << (c.etag ? c.etag : c.lastModified);
    }
    HeaderReading r;
    readHeaderLine(r, "HTTP/1.1 200 OK");
    // With its quotes the tag is 602 bytes long. It is dropped while being read, so etag itself is
    // empty and not just the validator.
    readHeaderLine(r, "ETag: \"" + QByteArray(600, 'x') + '"');
    EXPECT_TRUE(r.answer.etag.isEmpty()) << "longer than any a server means";
}

// The status line's code and the announced length, as the transfer judges an answer by them.
TEST(HttpHeadersTest, StatusAndLength)
{
    // A code that is not exactly three digits gives 0, and a length that is not a plain decimal
    // number within range gives -1. Zero is a real length, so -1 has to stay apart from it.
    const struct {
        const char* status;
        int code;
        const char* length;
        qint64 bytes;
    } cases[] = {
        {"HTTP/1.1 206 Partial Content", 206, "5000", 5000},
        {"HTTP/2 200", 200, " 0 ", 0},
        {"HTTP/1.0 404 Not Found\r\n", 404, "999999999999999999", 999999999999999999},
        {"HTTP/1.1 20", 0, "9999999999999999999", -1},
        {"HTTP/1.1 2000 Too long", 0, "-1", -1},
        {"HTTP/1.1 2x0 Bad", 0, "5 000", -1},
        {"HTTP/1.1", 0, "0x10", -1},
    };
    for (const auto& c : cases) {
        HeaderReading r;
        // A line with a bad code is still of the kind Status; only the code falls to 0.
        EXPECT_EQ(readHeaderLine(r, c.status), HeaderLine::Status) << c.status;
        readHeaderLine(r, QByteArray("Content-Length: ") + c.length);
        EXPECT_EQ(r.answer.status, c.code) << c.status;
        EXPECT_EQ(r.answer.length, c.bytes) << c.length;
    }
}

// The request lines of an item's own that may go out as they are.
TEST(HttpHeadersTest, SendableHeaders)
{
    // An empty value and a tab are allowed, an empty name or a space in it is not. Range and
    // If-Range are refused by name, in any case, though well formed. The zero byte needs the
    // explicit length 11, or the literal would end at "a". The long line is 8 + 8192 bytes, just
    // over 8 KiB.
    const struct {
        QByteArray line;
        bool sendable;
    } cases[] = {
        {"Cookie: a=b; c=d", true},
        {"Referer: http://page.example/list?x=1", true},
        {"User-Agent: Mozilla/5.0 (X11; Linux x86_64)", true},
        {"X-Empty:", true},
        {"X-Tab: a\tb", true},
        {"X-Utf8: \xe4\xb8\xad", true},
        {"Cookie: a=b\r\nX-Injected: 1", false},
        {"Cookie: a=b\nX-Injected: 1", false},
        {QByteArray("X-Zero: a\0b", 11), false},
        {"X-Del: a\x7f", false},
        {"No colon", false},
        {": no name", false},
        {"Bad Name: x", false},
        {"Range: bytes=0-1", false},
        {"if-range: \"e\"", false},
        {"X-Long: " + QByteArray(8 * 1024, 'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSendableHeader(c.line), c.sendable) << c.line.toStdString();
}
