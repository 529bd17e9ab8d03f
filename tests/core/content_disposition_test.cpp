#include "core/download/ContentDisposition.h"
#include "core/download/Paths.h"
#include "core/download/Targets.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;

TEST(ContentDispositionTest, FileNameOfAHeaderValue)
{
    // %D6%D0%CE%C4 is two GBK characters of two bytes, while %E4%B8%AD is one UTF-8 character of
    // three, so %E4%B8 breaks off inside a character and the plain name is used. The raw bytes D6
    // D0 CE C4 are not valid UTF-8 and are expected to be read as GBK. In the row with \xff both
    // forms fail, so the name is empty. The name with \x01 is split into two literals because C++
    // would take the c after it as another hex digit.
    const struct {
        const char* value;
        const char* name;  // as the server wrote it, before cleaning
    } cases[] = {
        {"attachment; filename=report.pdf", "report.pdf"},
        {"attachment; filename=\"a b.zip\"", "a b.zip"},
        {"attachment; filename=\"say \\\"hi\\\" \\\\ x.txt\"", "say \"hi\" \\ x.txt"},
        {"attachment; filename=\"semi;colon.txt\"; size=3", "semi;colon.txt"},
        {"attachment;filename*=UTF-8''%E4%B8%AD%E6%96%87.txt", "中文.txt"},
        {"attachment; filename*=utf-8'zh-CN'%e4%b8%ad.txt", "中.txt"},
        {"attachment; filename*=GBK''%D6%D0%CE%C4.rar", "中文.rar"},
        {"attachment; filename*=gb2312''%D6%D0.rar", "中.rar"},
        {"attachment; filename*=ISO-8859-1''caf%E9.txt", "café.txt"},
        // Both forms: the extended one wins, wherever it stands.
        {"attachment; filename*=UTF-8''%E4%B8%AD.txt; filename=\"plain.txt\"", "中.txt"},
        {"attachment; filename=\"plain.txt\"; filename*=UTF-8''%E4%B8%AD.txt", "中.txt"},
        {"ATTACHMENT; FileName=\"Upper.TXT\"", "Upper.TXT"},
        {"attachment; FILENAME*=UTF-8''x.txt", "x.txt"},
        // A raw UTF-8 or GBK name as servers send them.
        {"attachment; filename=\"\xe4\xb8\xad\xe6\x96\x87.txt\"", "中文.txt"},
        {"attachment; filename=\xd6\xd0\xce\xc4.txt", "中文.txt"},
        // Malformed escapes, an unknown charset, bytes the charset does not hold: the plain name.
        {"attachment; filename*=UTF-8''%E4%B8%G1.txt; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=UTF-8''%E4%B8; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=UTF-8''abc%; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=UTF-8''a%E4%B8; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=GBK''a%D6; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename=\"a\xff\"; filename*=UTF-8''a%E4", ""},
        {"attachment; filename*=UTF-8''%FF%FE.txt; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=KOI8-X''%C1.txt; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=UTF-8%E4%B8%AD.txt; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=UTF-8''; filename=fallback.txt", "fallback.txt"},
        {"attachment; filename*=KOI8-X''%C1.txt", ""},
        // Paths and control characters come through here; cleaning removes them.
        {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
        {"attachment; filename*=UTF-8''a%0Ab%01c.txt", "a\nb\x01"
                                                       "c.txt"},
        // No name.
        {"attachment", ""},
        {"inline; name=x.txt", ""},
        {"attachment; filename=", ""},
        {"attachment; filename=\"\"", ""},
        {"", ""},
        {";;;===;\"", ""},
        {"attachment; filename=\"unterminated.txt", "unterminated.txt"},
    };
    // The value goes in as raw bytes, since some rows are not UTF-8; the expected name is decoded
    // from UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(contentDispositionFileName(QByteArray(c.value)), QString::fromUtf8(c.name)) << c.value;
}

// A plain name as browsers read it: RFC 2047 words, else %XX of UTF-8 or GBK bytes (Chinese Java
// and PHP servers), after filename* as before.
TEST(ContentDispositionTest, PlainNamesAreDecodedAsBrowsersDecodeThem)
{
    const struct {
        const char* value;
        const char* name;
    } cases[] = {
        {"attachment; filename=\"%E6%8A%A5%E5%91%8A.pdf\"", "报告.pdf"},
        {"attachment; filename=%D6%D0%CE%C4.rar", "中文.rar"},
        {"attachment; filename=\"a%20b.txt\"", "a b.txt"},
        // A "%" without two hex digits stays; bytes neither UTF-8 nor GBK leave the name as written.
        {"attachment; filename=\"100%.txt\"", "100%.txt"},
        {"attachment; filename=\"50%25off%zz.txt\"", "50%off%zz.txt"},
        {"attachment; filename=\"%FF%FE.txt\"", "%FF%FE.txt"},
        // Raw bytes beside the escapes: the name is the server's own text.
        {"attachment; filename=\"\xe4\xb8\xad%20.txt\"", "中%20.txt"},
        {"attachment; filename=\"=?UTF-8?B?5oql5ZGKLnBkZg==?=\"", "报告.pdf"},
        {"attachment; filename==?utf-8?b?5oql5ZGKLnBkZg==?=", "报告.pdf"},
        {"attachment; filename=\"=?GBK?Q?=B1=A8=B8=E6.pdf?=\"", "报告.pdf"},
        {"attachment; filename=\"=?gb2312?q?a_b=2Etxt?=\"", "a b.txt"},
        {"attachment; filename=\"=?UTF-8*zh?B?5oql?=.pdf\"", "报.pdf"},
        // The blanks between two words go; a character cut between two words of one charset holds.
        {"attachment; filename=\"=?UTF-8?B?5oql?= =?UTF-8?B?5ZGK?=.pdf\"", "报告.pdf"},
        {"attachment; filename=\"=?UTF-8?Q?=E6=8A?=  =?UTF-8?Q?=A5=E5=91=8A.pdf?=\"", "报告.pdf"},
        {"attachment; filename=\"=?UTF-8?B?5oql?= =?GBK?Q?=B8=E6?=\"", "报告"},
        {"attachment; filename=\"report =?UTF-8?B?5oql?= v2.pdf\"", "report 报 v2.pdf"},
        // A word that cannot be read leaves the name as written.
        {"attachment; filename=\"=?KOI8-X?B?5oql?=\"", "=?KOI8-X?B?5oql?="},
        {"attachment; filename=\"=?UTF-8?B?5oq*?=\"", "=?UTF-8?B?5oq*?="},
        {"attachment; filename=\"=?UTF-8?Q?=E6=8?=\"", "=?UTF-8?Q?=E6=8?="},
        {"attachment; filename=\"=?UTF-8?B?5oq?=\"", "=?UTF-8?B?5oq?="},
        // filename* still wins.
        {"attachment; filename=\"=?UTF-8?B?5oql?=\"; filename*=UTF-8''x.pdf", "x.pdf"},
        {"attachment; filename=\"%E6%8A%A5.pdf\"; filename*=UTF-8''%E5%91%8A.pdf", "告.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contentDispositionFileName(QByteArray(c.value)), QString::fromUtf8(c.name)) << c.value;
}

TEST(ContentDispositionTest, ANulInAnEscapedNameIsKept)
{
    // Stands outside the table because its names are C strings, which end at the first NUL. The
    // explicit length 3 keeps “a”, NUL and “b” in the expected text.
    EXPECT_EQ(contentDispositionFileName("attachment; filename*=UTF-8''a%00b"), QString::fromUtf8("a\0b", 3));
}

TEST(ContentDispositionTest, ServerNamesAreCleanedAsFileNames)
{
    const struct {
        const char* raw;
        const char* name;
        const char* extension;  // nullptr: no usable name
    } cases[] = {
        {"report.pdf", "report", ".pdf"},
        {"../../etc/passwd", "passwd", ""},
        {"..\\..\\windows\\win.ini", "win", ".ini"},
        {"dir/", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {".", nullptr, nullptr},
        {"   ", nullptr, nullptr},
        {"a\tb\r\n\x01\x7f"
         "c.txt",
         "abc", ".txt"},
        {".hidden", "hidden", ""},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"a:b*c?.txt", "abc", ".txt"},
        {"name.", "name", ""},
        // C1 controls, bidirectional overrides and isolates, zero-width and other invisible
        // characters: "report\u202Efdp.exe" would show as "reportexe.pdf".
        {"a\u0085b\u009b.txt", "ab", ".txt"},
        {"report\u202Efdp.exe", "reportfdp", ".exe"},
        {"\u2066a\u2069\u200E.pdf\u200F", "a", ".pdf"},
        {"\u4E2D\u200B\u6587\u00AD\u2060.txt\uFEFF", "\u4E2D\u6587", ".txt"},
        {"a\u2028b\u2029.pdf", "ab", ".pdf"},
        {"\U000E0041x.pdf", "x", ".pdf"},
        {"\u200B\u200C\u200D\uFEFF\u2060", nullptr, nullptr},
        {"\u202E\u202D.\u200B", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<NameAndExtension> target = serverTargetName(QString::fromUtf8(c.raw));
        if (!c.extension) {
            EXPECT_FALSE(target) << c.raw;
            continue;
        }
        ASSERT_TRUE(target) << c.raw;
        EXPECT_EQ(target->name, QString::fromUtf8(c.name)) << c.raw;
        EXPECT_EQ(target->extension, QString::fromUtf8(c.extension)) << c.raw;
    }
}

TEST(ContentDispositionTest, AnOverlongServerNameKeepsItsExtensionWithin255Bytes)
{
    // 100 Chinese characters are 300 bytes in UTF-8.
    const QString stem = QString(100, QChar(0x4E2D));
    // The extension takes 4 of the 255 bytes and leaves 251, which hold 83 characters of 3 bytes,
    // 249 in all. An 84th would make 252 + 4 = 256, so the result has 253 bytes and no character
    // is cut in half.
    const QString cleaned = cleanServerFileName(stem + QStringLiteral(".pdf"));
    // Measured in the encoding used for file names, because the limit counts bytes and not
    // characters.
    EXPECT_LE(QFile::encodeName(cleaned).size(), 255);
    EXPECT_EQ(cleaned, QString(83, QChar(0x4E2D)) + QStringLiteral(".pdf"));  // 249 + 4 bytes

    // An extension too long to keep is cut as part of the name.
    const QString longTail = QStringLiteral("a.") + QString(300, QLatin1Char('x'));
    // The input has 2 + 300 = 302 one-byte characters, so here the cut at 255 bytes is also one at
    // 255 characters.
    EXPECT_EQ(cleanServerFileName(longTail), longTail.left(255));
    const std::optional<NameAndExtension> target = serverTargetName(longTail);
    ASSERT_TRUE(target);
    // The cut name still has its dot, but the 253 letters after it are not taken as an extension.
    EXPECT_EQ(target->extension, QString());
}

TEST(ContentDispositionTest, AddressesThatNameNoFile)
{
    // The last part of the path decides: /go.php/file.zip names a file, /x.jsp does not. Script
    // endings count in either case of letters. A query does no harm after file.zip, but makes a
    // bare name such as download count as no file, while readme without one does. The ftp row
    // expects true even for a path that ends in a slash, where the http rows expect false.
    const struct {
        const char* url;
        bool namesFile;
    } cases[] = {
        {"http://h/download.php?id=3", false},
        {"http://h/get.ASPX?f=1", false},
        {"https://h/cgi-bin/fetch.cgi", false},
        {"http://h/run.pl", false},
        {"http://h/x.jsp", false},
        {"http://h/download?id=3", false},
        {"http://h/dir/", false},
        {"http://h/dir/?id=3", false},
        {"http://h", false},
        {"http://h/file.zip", true},
        {"http://h/file.zip?token=1", true},
        {"http://h/readme", true},
        {"http://h/readme#top", true},
        {"http://h/php/file.zip", true},
        {"http://h/go.php/file.zip", true},
        {"ftp://h/pub/", true},
        {"HTTP://h/a.PHP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlNamesFile(QString::fromUtf8(c.url)), c.namesFile) << c.url;
}
