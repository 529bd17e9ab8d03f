/*
 * Checks how a fetched page is judged by its title, given a base reference and decoded to text.
 * The base reference tests go through OpenPage, which writes the bytes to a file and hands
 * addBaseHref the open descriptor. They then read the file back by its name and compare bytes, not
 * text, since the page may be in any encoding. The title and charset tests need no file and pass
 * their bytes directly.
 */
#include "LocalServer.h"
#include "TestHome.h"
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
    // The file is written before it is opened, as the open call has no O_CREAT and would fail on a
    // missing name. The name is fixed, so a later page overwrites an earlier one, and two objects
    // alive together would share one file.
    explicit OpenPage(const QByteArray& bytes)
    {
        EXPECT_TRUE(test::writeFile(path, bytes));
        file = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~OpenPage() { ::close(file); }
    // True when the name still leads to the open file.
    bool isSameFile() const
    {
        struct stat open {
        }, named{};
        // Device and inode together identify a file. Writing a new file and renaming it over the
        // old one would leave the name on another inode and make this false.
        return ::fstat(file, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    const QString path = test::homeDir() + QStringLiteral("/page.htm");
    int file = -1;
};

QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    // encode() gives a deferred result that becomes bytes on return, while the encoder it refers
    // to still exists.
    return encoder.encode(text);
}
}  // namespace

TEST(StoringTest, ErrorPagesByTitleInUtf8AndGbk)
{
    // The title words match in either letter case and in both encodings. One blank before the
    // closing tag, as in "404 Not Found ", is enough for a false result.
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

TEST(StoringTest, BaseReferenceGoesInByBytes)
{
    const QByteArray ref = " <Base href='http://h/a/p.htm' target='_blank'> ";
    // The reference goes behind the head tag, else before the body tag, else behind the html tag.
    // A page that has a base already is left alone, and so is one whose html tag carries an
    // attribute, even with a head after it.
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
    // Percent codes keep the inserted text in ASCII, which has the same bytes in GBK. The
    // apostrophe becomes %27 because a bare one would end the href value, which stands in
    // apostrophes.
    ASSERT_TRUE(addBaseHref(page.file, QStringLiteral("http://h/新闻/it's.htm")));
    // "<html><head>" is 12 bytes, so mid(12) is the rest of the head behind the insertion point.
    EXPECT_EQ(test::readFile(page.path), gbk(QStringLiteral("<html><head>")) +
                                             " <Base href='http://h/%E6%96%B0%E9%97%BB/it%27s.htm' target='_blank'> " +
                                             head.mid(12) + rest);
}

TEST(StoringTest, BigPagesKeepTheirBytes)
{
    // The opening tags take 19 bytes, which brings the page to exactly baseHrefLimit. That size is
    // already refused, and one byte less is accepted.
    QByteArray page = "<html><head></head>" + QByteArray(baseHrefLimit - 19, 'x');
    ASSERT_EQ(page.size(), baseHrefLimit);
    // The temporary OpenPage lives to the end of the whole expression, so its descriptor is still
    // open during the call.
    EXPECT_FALSE(addBaseHref(OpenPage(page).file, QStringLiteral("http://h/")));
    page.chop(1);
    EXPECT_TRUE(addBaseHref(OpenPage(page).file, QStringLiteral("http://h/")));
}

TEST(StoringTest, PageTextUsesTheDeclaredCharset)
{
    EXPECT_EQ(pageText(gbk(QStringLiteral("<html><head><meta charset=\"gb2312\"></head>中文</html>"))),
              QStringLiteral("<html><head><meta charset=\"gb2312\"></head>中文</html>"));
    EXPECT_EQ(pageText(QStringLiteral("<html>中文</html>").toUtf8()), QStringLiteral("<html>中文</html>"));
}
