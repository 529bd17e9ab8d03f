/*
 * Pins down the text that a saved list turns into, character by character. Checked list entries
 * become Item values, textLine, webLine and ubbText format these, and fileText and viewText join
 * the lines into a whole for a file or for the screen. The tests follow that path, then put
 * markup, line breaks and brackets into names and addresses, and end with writeTextFile, which
 * puts a text on disk.
 */
#include "LocalServer.h"
#include "TestHome.h"
#include "core/base/TextFile.h"
#include "core/export/ListExport.h"
#include "core/list/DownloadList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::listexport;

namespace {
const QString date = QStringLiteral("2024/5/6");
// The first address opens and closes the UBB text, the second is the picture in its last line.
const UbbLinks links{QStringLiteral("http://home.example/"), QStringLiteral("http://home.example/logo.gif")};

// The size is free text that the formats copy as it stands.
Item item(const char* name, const char* url, const char* size = "1,234.00")
{
    return {QString::fromUtf8(name), QString::fromUtf8(url), QString::fromUtf8(size)};
}

// The style block as the page must carry it, one line a row.
const QStringList styleBlock{
    QStringLiteral("<style type=\"text/css\">"),
    QStringLiteral("A:link,A:active,A:visited"),
    QStringLiteral("{TEXT-DECORATION:none "),
    QStringLiteral(";Color:#000000}"),
    QStringLiteral("A:hover{TEXT-DECORATION: "),
    QStringLiteral("underline;Color:#4455aa}"),
    QString(),
    QStringLiteral("BODY{"),
    QStringLiteral("FONT-SIZE: 12px;"),
    QStringLiteral("COLOR: #000000;"),
    QStringLiteral("FONT-FAMILY:  宋体;"),
    QStringLiteral("background-color: #FFFFFF; "),
    QStringLiteral("scrollbar-face-color: "),
    QStringLiteral("#DEE3E7;"),
    QStringLiteral("scrollbar-highlight-color: "),
    QStringLiteral("#FFFFFF;"),
    QStringLiteral("scrollbar-shadow-color: "),
    QStringLiteral("#DEE3E7;"),
    QStringLiteral("scrollbar-3dlight-color: "),
    QStringLiteral("#D1D7DC;"),
    QStringLiteral("scrollbar-arrow-color:  "),
    QStringLiteral("#006699;"),
    QStringLiteral("scrollbar-track-color: "),
    QStringLiteral("#EFEFEF;"),
    QStringLiteral("scrollbar-darkshadow-color: "),
    QStringLiteral("#98AAB1;"),
    QStringLiteral("}"),
    QStringLiteral("</style>"),
};
}  // namespace

TEST(ListExportTest, CheckedItemsOnlyAreNumbered)
{
    DownloadList list;
    list.addMany({{"k1", "一", "http://h/1.zip", "zip"},
                  {"k2", "二", "http://h/2.zip", "zip"},
                  {"k3", "三", "http://h/3.zip", "zip"}});
    // Positions count from 1, so entries 1 and 3 are taken; in the output they are numbered 1 and
    // 2, by their place among the checked ones.
    list.setChecked(1, true);
    list.setChecked(3, true);
    list.setSubItem(3, SizeColumn, QStringLiteral("不知道"));
    const std::vector<Item> items = checkedItems(list);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].size, QStringLiteral("不知道"));
    EXPECT_EQ(fileText(Format::Text, Options{}, items, date),
              QStringLiteral("1  一  ->  http://h/1.zip\r\n2  三  ->  http://h/3.zip\r\n"));
    EXPECT_EQ(viewText(Format::Text, Options{}, items, date),
              QStringLiteral("\n1  一  ->  http://h/1.zip\n2  三  ->  http://h/3.zip"))
        << "the view puts the line end first";
    EXPECT_EQ(fileText(Format::Text, Options{}, {}, date), QString()) << "nothing checked, nothing written";
}

TEST(ListExportTest, Lines)
{
    // With number, name and connector off, the spaces around them go too, and the bare address is
    // left.
    Options urlOnly;
    urlOnly.textNumber = urlOnly.textName = urlOnly.textConnector = false;
    Options allText;
    allText.textSize = true;
    allText.textConnectorText = QStringLiteral(" = ");
    // Dropping the number takes two of the three spaces before the link with it, so the line
    // starts with one.
    Options webNothing;
    webNothing.webNumber = false;
    Options webAll;
    webAll.webConnector = webAll.webFileName = webAll.webSize = true;
    webAll.webConnectorText = QStringLiteral(" | ");

    const Item plain = item("名称", "http://h/d/f.zip");
    // Text output keeps this markup as it is. On the page the name is escaped whole, but inside
    // the quoted href only & and the quote are, so <3> stays.
    const Item markup = item("<b>A&B</b>", "http://h/a.php?x=1&y=\"2\"&z=<3>");
    // The address has no slash, so its file name comes out empty while the label for it stays.
    const Item mail = item("mail", "mailto:a@h");
    struct Case {
        Format format;
        // The cases bind temporaries such as Options{} to this reference. Brace initialisation of
        // an aggregate keeps them alive as long as the array; a constructor in Case would end that
        // and leave the reference dangling.
        const Options& options;
        int n;
        const Item& item;
        const char* expected;
    } cases[] = {
        {Format::Text, Options{}, 7, plain, "7  名称  ->  http://h/d/f.zip"},
        {Format::Text, urlOnly, 1, plain, "http://h/d/f.zip"},
        {Format::Text, allText, 1000, plain, "1000  名称 (1,234.00) = http://h/d/f.zip"},
        {Format::Text, Options{}, 1, markup, "1  <b>A&B</b>  ->  http://h/a.php?x=1&y=\"2\"&z=<3>"},
        {Format::Web, webNothing, 1, plain, " <A href=\"http://h/d/f.zip\" target=_blank>名称</A>  <br>"},
        {Format::Web, Options{}, 1, plain, "1   <A href=\"http://h/d/f.zip\" target=_blank>名称</A>  <br>"},
        {Format::Web, webAll, 2, plain,
         "2   <A href=\"http://h/d/f.zip\" target=_blank>名称</A>  |  文件名：f.zip (1,234.00) <br>"},
        {Format::Web, webNothing, 1, markup,
         " <A href=\"http://h/a.php?x=1&amp;y=&quot;2&quot;&amp;z=<3>\" target=_blank>&lt;b&gt;A&amp;B&lt;/b&gt;</A>  "
         "<br>"},
        {Format::Web, webAll, 1, mail, "1   mail mailto:a@h  |  文件名： (1,234.00) <br>"},
    };
    for (const Case& c : cases) {
        const QString line =
            c.format == Format::Text ? textLine(c.options, c.n, c.item) : webLine(c.options, c.n, c.item);
        EXPECT_EQ(line, QString::fromUtf8(c.expected));
    }
    // A file name from the address is page text as well.
    EXPECT_TRUE(webLine(webAll, 1, item("n", "http://h/a<b>.zip")).contains(QStringLiteral("文件名：a&lt;b&gt;.zip")));
}

TEST(ListExportTest, WebPage)
{
    Options o;
    o.pageTitle = QStringLiteral("我的<链接>");
    const std::vector<Item> items{item("一", "http://h/1.htm"), item("二", "http://h/2.htm")};
    const QString head = QStringLiteral("<title>我的<链接></title>") + styleBlock.join(QStringLiteral("\r\n")) +
                         QStringLiteral("\r\nQuorvex－保存链接：<br>") + date + QStringLiteral("<hr>");
    EXPECT_EQ(webHeader(o, date, QStringLiteral("\r\n")), head) << "the title and the style block go in unchanged";
    EXPECT_EQ(styleBlock.size(), 28);

    // The name is asked for at run time because the page declares whatever encoding the system
    // uses.
    const QString charset = QStringLiteral("<meta charset=\"") + systemEncodingName() + QStringLiteral("\">");
    EXPECT_EQ(fileText(Format::Web, o, items, date), charset + QStringLiteral("\r\n") + head + QStringLiteral("\r\n") +
                                                         webLine(o, 1, items[0]) + QStringLiteral("\r\n") +
                                                         webLine(o, 2, items[1]) + QStringLiteral("\r\n"));
    // Here line ends stand only between lines, so the view starts at the charset line, whereas the
    // plain text view starts with a line end.
    EXPECT_EQ(viewText(Format::Web, o, items, date),
              charset + QStringLiteral("\n") + webHeader(o, date, QStringLiteral("\n")) + QStringLiteral("\n") +
                  webLine(o, 1, items[0]) + QStringLiteral("\n") + webLine(o, 2, items[1]));
}

TEST(ListExportTest, Ubb)
{
    // Square brackets in a name would read as UBB tags, so they become 〖 and 〗; the size is copied
    // with its own unit.
    const std::vector<Item> items{item("[b]粗[/b]", "http://h/a/x.rm", "9.00 KB"), item("二", "http://h/y.mp3")};
    EXPECT_EQ(ubbText(Options{}, items, date, links, QStringLiteral("\n")),
              QStringLiteral("[url=http://home.example/]Quorvex[/url]－保存链接：2024/5/6\n"
                             "\n"
                             "1   [url=http://h/a/x.rm]〖b〗粗〖/b〗[/url]   \n"
                             "2   [url=http://h/y.mp3]二[/url]   \n"
                             "[url=http://home.example/][IMG]http://home.example/logo.gif[/IMG][/url] "));
    // The web switches govern UBB lines as well; without the number one leading space is left, as
    // in webLine.
    Options o;
    o.webNumber = false;
    o.webConnector = o.webFileName = o.webSize = true;
    EXPECT_EQ(ubbText(o, {items[0]}, date, links, QStringLiteral("\r\n")),
              QStringLiteral("[url=http://home.example/]Quorvex[/url]－保存链接：2024/5/6\r\n"
                             "\r\n"
                             " [url=http://h/a/x.rm]〖b〗粗〖/b〗[/url]     ->   文件名：x.rm (9.00 KB)\r\n"
                             "[url=http://home.example/][IMG]http://home.example/logo.gif[/IMG][/url] "));
}

// A hostile name or address stays inside its line, its attribute and its tag in every format.
TEST(ListExportTest, NoNameOrAddressBreaksOut)
{
    // Each control character becomes one space: CR LF gives two, the escape and U+0085 one each.
    // Otherwise the text after the break would pass for a second item's line.
    const Item forgedLine{QStringLiteral("a\r\n2  b\x1b[2J"), QStringLiteral("http://h/x\ny\u0085z"), {}};
    EXPECT_EQ(textLine(Options{}, 1, forgedLine), QStringLiteral("1  a  2  b [2J  ->  http://h/x y z"));
    EXPECT_EQ(webLine(Options{}, 1, forgedLine),
              QStringLiteral("1   <A href=\"http://h/x y z\" target=_blank>a  2  b [2J</A>  <br>"));
    EXPECT_EQ(ubbText(Options{}, {forgedLine}, date, links, QStringLiteral("\n")).split(u'\n').value(2),
              QStringLiteral("1   [url=http://h/x y z]a  2  b 〖2J[/url]   "));

    // In an address brackets are percent-encoded, ] as %5D and [ as %5B, rather than swapped for 〖
    // and 〗, so the link still names the same characters.
    const struct {
        const char* url;
        const char* ubb;  // the item's UBB line
    } ubbCases[] = {
        {"http://h/a]b[url=http://evil/]x", "1   [url=http://h/a%5Db%5Burl=http://evil/%5Dx]n[/url]   "},
        {"http://h/a][img]http://t/track.gif[/img]",
         "1   [url=http://h/a%5D%5Bimg%5Dhttp://t/track.gif%5B/img%5D]n[/url]   "},
    };
    for (const auto& c : ubbCases)
        EXPECT_EQ(ubbText(Options{}, {item("n", c.url)}, date, links, QStringLiteral("\n")).split(u'\n').value(2),
                  QString::fromUtf8(c.ubb));

    // Only web addresses become links; any other is text of the page.
    const struct {
        // The scheme is judged without regard to case, and one with a space before it or a tab
        // inside it makes no link. What is not linked is escaped as page text, so < becomes &lt;
        // here though it stays in an href.
        const char* url;
        const char* line;
    } webCases[] = {
        {"javascript:alert(document.cookie)", "1   n javascript:alert(document.cookie)  <br>"},
        {" JavaScript:alert(1)", "1   n  JavaScript:alert(1)  <br>"},
        {"java\tscript:alert(1)", "1   n java script:alert(1)  <br>"},
        {"data:text/html,<script>x()</script>", "1   n data:text/html,&lt;script&gt;x()&lt;/script&gt;  <br>"},
        {"HTTPS://h/a", "1   <A href=\"HTTPS://h/a\" target=_blank>n</A>  <br>"},
        {"ftp://h/a", "1   <A href=\"ftp://h/a\" target=_blank>n</A>  <br>"},
    };
    for (const auto& c : webCases)
        EXPECT_EQ(webLine(Options{}, 1, item("n", c.url)), QString::fromUtf8(c.line)) << c.url;
}

TEST(ListExportTest, TextFileInTheSystemEncoding)
{
    const QString path = test::homeDir() + QStringLiteral("/list.htm");
    const QString text = QStringLiteral("中文\r\n<b>\r\n");
    // No value means success.
    ASSERT_FALSE(writeTextFile(path, text).has_value());
    EXPECT_EQ(test::readFile(path), text.toUtf8());
    ASSERT_FALSE(writeTextFile(path, QStringLiteral("短")).has_value());
    EXPECT_EQ(test::readFile(path), QStringLiteral("短").toUtf8()) << "an existing file is replaced";

    // The folder is not there, and the writer must report that rather than create it.
    const std::optional<Failure> failed = writeTextFile(test::homeDir() + QStringLiteral("/none/list.txt"), text);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->description.isEmpty());
    EXPECT_FALSE(QDir(test::homeDir() + QStringLiteral("/none")).exists());

    // Longer than one slice of the writer, with a character of two UTF-16 units across the cut.
    const QString longText = QString(65535, u'a') + QStringLiteral("😀中") + QString(70000, u'b');
    // The letters fill units 0 to 65534, so the emoji's surrogate pair takes 65535 and 65536, and
    // a cut after 65,536 units parts it. Encoding each half by itself would lose the character.
    ASSERT_FALSE(writeTextFile(path, longText).has_value());
    EXPECT_EQ(test::readFile(path), longText.toUtf8());

    // /dev/full is a Linux device that opens normally and fails each write with no space left, so
    // the error shows only once data is flushed. Systems without it skip the check.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_TRUE(writeTextFile(QStringLiteral("/dev/full"), longText).has_value()) << "a full disk is a failure";
    }
}
