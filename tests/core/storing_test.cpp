/*
 * Checks the functions that recognise, decode and rewrite web pages as they are stored. Most tests
 * walk a table of cases, comparing whole pages byte for byte, so a change outside the intended
 * spot fails too. Functions that edit a stored page are given an open descriptor, never a name;
 * the test then reads the result back through the path. Those that work in memory take and return
 * the bytes or text. Several tests end by decoding or reading back what was written, which ties
 * the writing side to the reading side.
 */
#include "LocalServer.h"
#include "TestHome.h"
#include "core/download/OpenFile.h"
#include "core/download/Storing.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;

namespace {
// A page in a file of the test's home, held open for reading and writing.
struct OpenPage {
    // The path member is already initialised when this body runs. The descriptor is opened for
    // reading and writing because the functions under test read the page and change it through the
    // same descriptor.
    explicit OpenPage(const QByteArray& bytes)
    {
        // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(test::writeFile(path, bytes));
        file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    // The descriptor belongs to this object alone. A copy would close the same number a second
    // time, so pass an OpenPage by reference.
    ~OpenPage() { ::close(file); }
    // True when the name still leads to the open file.
    bool isSameFile() const
    {
        // Device and inode together identify a file. A page written to a new file and renamed over
        // the old one would have another inode, and the comparison would fail.
        struct stat open {
        }, named{};
        return ::fstat(file, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    // The pages of a test share this name, so let one go before making the next.
    const QString path = test::homeDir() + QStringLiteral("/page.htm");
    int file = -1;
};

// GBK is not one of Qt's built-in encodings, so the encoder is asked for by its name instead of by
// an enum value.
QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
}  // namespace

// The pages declare no charset, so Chinese titles must be recognised from UTF-8 and from GBK bytes
// alike. The title has to match to its end: "404 NOT FOUND" is an error page, but "404 Not Found "
// with a space before the closing tag is not.
TEST(StoringTest, ErrorPagesByTitleInUtf8AndGbk)
{
    const struct {
        QByteArray page;
        bool error;
    } cases[] = {
        {"<html><head><title>404 NOT FOUND</title></head></html>", true},
        {"<TITLE>403 forbidden</TITLE>", true},
        {QStringLiteral("<title>HTTP 404 未找到</title>").toUtf8(), true},
        {gbk(QStringLiteral("<html><TITLE>找不到服务器</TITLE>")), true},
        {gbk(QStringLiteral("<title>http 500 内部服务器错误</title>")), true},
        {gbk(QStringLiteral("<title>网页无法显示</title>")), true},
        {QStringLiteral("<TITLE>无法找到网页</title>").toUtf8(), true},
        {"<title>404 Not Found </title>", false},
        {QStringLiteral("<title>新闻</title>").toUtf8(), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isErrorPage(c.page), c.error) << c.page.toStdString();
}

// The reference goes right after a plain head tag, or after a plain html tag when there is no
// head. A page that has a base already stays as it is, and so does one whose html tag carries
// attributes, even with a plain head after it.
TEST(StoringTest, BaseReferenceGoesInByBytes)
{
    // The spaces at both ends are part of what is inserted, so the comparison counts them.
    const QByteArray ref = " <Base href='http://h/a/p.htm' target='_blank'> ";
    const struct {
        QByteArray before;
        QByteArray after;  // empty: the file stays as it was
    } cases[] = {
        {"<HTML><HEAD><title>x</title></HEAD></HTML>", "<HTML><HEAD>" + ref + "<title>x</title></HEAD></HTML>"},
        {"<html><BODY>text</BODY></html>", "<html>" + ref + "<BODY>text</BODY></html>"},
        {"<html>text</html>", "<html>" + ref + "text</html>"},
        {"<html><head><base href='http://o/'></head></html>", ""},
        {"<HTML lang=en><head></head></HTML>", ""},
        {"plain text", ""},
    };
    for (const auto& c : cases) {
        const OpenPage page(c.before);
        // The return value says whether the page was changed, so it must be false exactly where
        // the table has no new page.
        EXPECT_EQ(addBaseHref(page.file, QStringLiteral("http://h/a/p.htm")), !c.after.isEmpty())
            << c.before.toStdString();
        EXPECT_EQ(test::readFile(page.path), c.after.isEmpty() ? c.before : c.after) << c.before.toStdString();
        EXPECT_TRUE(page.isSameFile()) << "rewritten in place: " << c.before.toStdString();
    }
}

TEST(StoringTest, BaseReferenceLeavesOtherEncodingsUntouched)
{
    // A GBK page read and rewritten as UTF-8 text would turn its Chinese into garbage.
    const QByteArray head = gbk(QStringLiteral("<html><head><meta charset=gbk><title>新闻中心</title>"));
    const QByteArray rest = gbk(QStringLiteral("</head><body>中文内容</body></html>"));
    const OpenPage page(head + rest);
    // The address is put between single quotes, where a bare apostrophe would end the attribute;
    // it is expected as %27. The Chinese is expected percent-encoded from UTF-8, which keeps the
    // inserted bytes ASCII and valid inside a GBK page.
    ASSERT_TRUE(addBaseHref(page.file, QStringLiteral("http://h/新闻/it's.htm")));
    // "<html><head>" is 12 bytes in GBK as in ASCII, so mid(12) is the rest of the head, expected
    // behind the reference with its bytes unchanged.
    EXPECT_EQ(test::readFile(page.path), gbk(QStringLiteral("<html><head>")) +
                                             " <Base href='http://h/%E6%96%B0%E9%97%BB/it%27s.htm' target='_blank'> " +
                                             head.mid(12) + rest);
}

TEST(StoringTest, BigPagesKeepTheirBytes)
{
    // The three tags take 6 + 6 + 7 = 19 bytes, so the filler brings the page to exactly
    // baseHrefLimit.
    QByteArray page = "<html><head></head>" + QByteArray(baseHrefLimit - 19, 'x');
    ASSERT_EQ(page.size(), baseHrefLimit);
    // A page of exactly the limit is refused, and one byte less is accepted. The temporary
    // OpenPage lives to the end of the full expression, so its descriptor is still open during the
    // call.
    EXPECT_FALSE(addBaseHref(OpenPage(page).file, QStringLiteral("http://h/")));
    page.chop(1);
    EXPECT_TRUE(addBaseHref(OpenPage(page).file, QStringLiteral("http://h/")));
}

TEST(StoringTest, PageTextUsesTheDeclaredCharset)
{
    // GBK extends GB2312, so these bytes are right under the declared name. The page below
    // declares nothing and is read as UTF-8.
    EXPECT_EQ(pageText(gbk(QStringLiteral("<html><head><meta charset=\"gb2312\"></head>中文</html>"))),
              QStringLiteral("<html><head><meta charset=\"gb2312\"></head>中文</html>"));
    EXPECT_EQ(pageText(QStringLiteral("<html>中文</html>").toUtf8()), QStringLiteral("<html>中文</html>"));
}

// A page read from disk has only its own declarations to go by: they must name the charset its bytes
// are in, which the server's answer or the browser said.
TEST(StoringTest, DeclarationsNameTheCharsetThePageIsIn)
{
    // A declaration that is found has just its charset value replaced, keeping quotes, capitals
    // and the rest of the tag. Without one, a new meta goes in after the head tag, or else after
    // the html tag. A meta cut off by the end of the page does not count as a declaration, so that
    // page gets a new one in front of it.
    const struct {
        const char* what;
        QByteArray page;
        // Written into the page in the spelling given here, but compared more loosely: a page that
        // says UTF8 already agrees with utf-8 and is left alone.
        QByteArray charset;
        QByteArray declared;  // empty: the page stays as it is
    } cases[] = {
        {"meta charset", "<html><head><meta charset=\"gbk\"><title>t</title></head></html>", "utf-8",
         "<html><head><meta charset=\"utf-8\"><title>t</title></head></html>"},
        {"unquoted, in capitals", "<HTML><HEAD><META CHARSET=gb2312></HEAD></HTML>", "UTF-8",
         "<HTML><HEAD><META CHARSET=UTF-8></HEAD></HTML>"},
        {"http-equiv", "<html><head><meta http-equiv='Content-Type' content='text/html; charset=gb2312'></head></html>",
         "utf-8", "<html><head><meta http-equiv='Content-Type' content='text/html; charset=utf-8'></head></html>"},
        {"http-equiv after its content",
         "<head><meta content=\"text/html;charset=big5\" http-equiv=\"content-type\"/></head>", "GBK",
         "<head><meta content=\"text/html;charset=GBK\" http-equiv=\"content-type\"/></head>"},
        {"every declaration",
         "<head><meta charset=gbk><meta http-equiv=Content-Type content=\"text/html; charset=gbk\">", "utf-8",
         "<head><meta charset=utf-8><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"},
        {"none: after the head tag", "<html><head lang=zh><title>t</title></head></html>", "GBK",
         "<html><head lang=zh><meta charset=\"GBK\"><title>t</title></head></html>"},
        {"none and no head: after the html tag", "<!DOCTYPE html><html lang=\"zh\"><p>x</p></html>", "utf-8",
         "<!DOCTYPE html><html lang=\"zh\"><meta charset=\"utf-8\"><p>x</p></html>"},
        {"a header is no head", "<html><body><header>x</header></body></html>", "utf-8",
         "<html><meta charset=\"utf-8\"><body><header>x</header></body></html>"},
        {"the same charset", "<head><meta charset=\"UTF8\"></head>", "utf-8", ""},
        {"no page", "plain text, charset=gbk", "utf-8", ""},
        {"a byte-order mark decides", "\xEF\xBB\xBF<head><meta charset=gbk></head>", "gbk", ""},
        {"a name that could end the tag", "<head><meta charset=gbk></head>", "utf-8\"><script>", ""},
        {"other metas stay", "<head><meta name=\"description\" content=\"charset=gbk\"><metadata charset=x>", "utf-8",
         "<head><meta charset=\"utf-8\"><meta name=\"description\" content=\"charset=gbk\"><metadata charset=x>"},
        {"a tag the page ends inside", "<head><meta charset=\"gbk", "utf-8",
         "<head><meta charset=\"utf-8\"><meta charset=\"gbk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QByteArray> declared = withDeclaredCharset(c.page, c.charset);
        // No value stands for an unchanged page and becomes the empty array that the table uses
        // for it.
        EXPECT_EQ(declared.value_or(QByteArray()), c.declared);
        if (declared) {
            EXPECT_EQ(declaredCharset(*declared), c.charset) << "it reads back as declared";
        }
    }
}

// The parameter is found in any case and with spaces around its equals sign, but under its whole
// name: xcharset is passed over. A quote ends the value, so markup behind it is dropped, while a
// value like a<b gives no charset at all.
TEST(StoringTest, CharsetOfAContentType)
{
    const struct {
        QByteArray contentType;
        QByteArray charset;
    } cases[] = {
        {"text/html; charset=utf-8", "utf-8"},
        {"text/html;charset=\"GBK\"", "GBK"},
        {"text/html; Charset = gb2312 ; q=1", "gb2312"},
        {"text/html", ""},
        {"text/html; charset=", ""},
        {"text/html; charset=utf-8\"><script>", "utf-8"},
        {"text/html; charset=a<b", ""},
        {"text/html; xcharset=big5; charset=gbk", "gbk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charsetOf(c.contentType), c.charset) << c.contentType.toStdString();
}

TEST(StoringTest, ServedPageDeclaresWhatItCameIn)
{
    // Served as UTF-8, its meta says gbk: it was stored as UTF-8 under <meta charset="gbk">.
    const QByteArray body = (QStringLiteral("<html><head><meta charset=\"gbk\"><title>新闻</title></head><body>") +
                             QString(700000, QChar(u'文')) + QStringLiteral("</body></html>"))
                                .toUtf8();
    OpenPage page(body);
    EXPECT_FALSE(declareServedCharset(page.file, "text/html")) << "the server named none: the page's own stands";
    // "utf-8" is two bytes longer than "gbk", so everything behind the declaration has to move by
    // two.
    EXPECT_TRUE(declareServedCharset(page.file, "text/html; charset=utf-8"));
    EXPECT_TRUE(page.isSameFile());
    const QByteArray saved = test::readFile(page.path);
    EXPECT_EQ(saved, QByteArray(body).replace("charset=\"gbk\"", "charset=\"utf-8\"")) << "a large page too";
    EXPECT_TRUE(pageText(saved).contains(QStringLiteral("<title>新闻</title>")));
    // The page now says utf-8, and a difference in capitals alone is no reason to write it again.
    EXPECT_FALSE(declareServedCharset(page.file, "text/html; charset=UTF-8")) << "it agrees now";
}

TEST(StoringTest, BrowserPageIsSavedInItsOwnCharsetOrUtf8)
{
    const QString html = QStringLiteral("<html><head><meta charset=\"gbk\"><title>中文</title></head></html>");
    // GBK can hold the text and is kept. ISO-8859-1 has no Chinese and the unknown name has no
    // encoder, so both fall back to UTF-8, as UTF-16LE does too. In the fallback the meta must
    // change with the bytes, or the page would be read back as GBK.
    const struct {
        const char* characterSet;
        QByteArray expected;
    } cases[] = {
        {"GBK", gbk(html)},
        {"UTF-8", QString(html).replace(QStringLiteral("gbk"), QStringLiteral("UTF-8")).toUtf8()},
        {"ISO-8859-1", QString(html).replace(QStringLiteral("gbk"), QStringLiteral("UTF-8")).toUtf8()},
        {"no such set", QString(html).replace(QStringLiteral("gbk"), QStringLiteral("UTF-8")).toUtf8()},
        {"UTF-16LE", QString(html).replace(QStringLiteral("gbk"), QStringLiteral("UTF-8")).toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characterSet);
        const QByteArray saved = savedPage(html, QString::fromLatin1(c.characterSet));
        EXPECT_EQ(saved, c.expected);
        EXPECT_TRUE(pageText(saved).contains(QStringLiteral("<title>中文</title>"))) << "it reads right";
    }
}

TEST(StoringTest, SpliceMovesTheRestOfTheFile)
{
    QByteArray rest;
    // The pattern repeats every 26 bytes, and a MiB is not a multiple of 26, so a part written one
    // MiB out of place shows up.
    for (int i = 0; i < 2500000; ++i)
        rest += char('a' + i % 26);
    // The start grows by 4, shrinks by 5, keeps its length, and is inserted before the first byte.
    // Growing and shrinking both matter: a move in parts that ran the wrong way would overwrite
    // bytes still to be read.
    const struct {
        qsizetype length;
        QByteArray start;
    } cases[] = {{3, "ABCDEFG"}, {7, "AB"}, {4, "WXYZ"}, {0, "<x>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        OpenPage file(QByteArray(c.length, '-') + rest);
        ASSERT_TRUE(spliceOpenFile(file.file, c.length, c.start));
        // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of both files.
        EXPECT_TRUE(test::readFile(file.path) == c.start + rest) << "over more than one part of a MiB";
    }
    // The file holds 3 bytes, so replacing its first 4 must be refused.
    OpenPage small("abc");
    EXPECT_FALSE(spliceOpenFile(small.file, 4, "x")) << "not more than the file holds";
}
