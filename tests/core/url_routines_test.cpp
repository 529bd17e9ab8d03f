/*
 * Checks how addresses found in pages or pasted by hand are read, completed and admitted. Links go
 * through resolveLinkUrl, which joins them to the address of their page, digs addresses out of
 * script text or leaves them unchanged. The file type is then read from an address alone, and
 * pasting puts an address into a DownloadList. Apart from the list in the paste test, the cases
 * are independent pairs of input and result.
 */
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "core/probe/UrlRoutines.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(UrlRoutinesTest, FileType)
{
    const struct {
        const char* url;
        const char* type;
    } cases[] = {
        {"http://host/dir/file.zip", "zip"},
        {"http://host/show.asp?id=3", "asp"},
        {"http://host/index.html#top", "html"},
        {"http://host", ""},
        {"http://host/", ""},
        {"http://host/readme", ""},
        {"http://host/go.asp?url=http://other/x.zip", "asp"},
        {"http://host/file.download", ""},
        {"http://host/a.b/c", ""},
        {"ftp://host/pub/f.TAR.GZ", "GZ"},
        {"host/dir/x.rar", "rar"},
        {"http://host/x.zip\n", "zip"},
        {"http://host/a.  mp3  ", "mp3"},
        {"http://host/p.php3'x", "php3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlFileType(QString::fromUtf8(c.url)), QString::fromUtf8(c.type)) << c.url;
}

TEST(UrlRoutinesTest, PasteAddsOneUncheckedItemPerAddress)
{
    DownloadList list;
    EXPECT_EQ(pasteUrl(list, QStringLiteral("no address here")), 0);
    EXPECT_EQ(pasteUrl(list, QStringLiteral("  http://h/a.zip\n")), 1);
    // Items are numbered from 1. The reference is read out before the next paste changes the list.
    const DownloadItem& item = list.item(1);
    EXPECT_EQ(item.linkName, QStringLiteral("粘贴网址"));
    EXPECT_EQ(item.url(), QStringLiteral("http://h/a.zip\n")) << "only blanks are trimmed";
    EXPECT_EQ(item.fileType(), QStringLiteral("zip"));
    // The key is the address followed directly by the link name. The line break in it belongs to
    // the address, which kept it when the blanks were trimmed.
    EXPECT_EQ(item.key, QStringLiteral("http://h/a.zip\n粘贴网址"));
    EXPECT_FALSE(item.checked);
    EXPECT_EQ(item.state(), QString());

    EXPECT_EQ(pasteUrl(list, QStringLiteral("http://h/a.zip\n")), 0) << "the same address twice";
    // The result is not the number of items added: one is new here, and 2 is the count after it.
    // Zero means that nothing was added.
    EXPECT_EQ(pasteUrl(list, QStringLiteral("http://h/1.zip\nhttp://h/2.zip")), 2) << "two lines are one item";
    EXPECT_EQ(list.count(), 2);
}

TEST(UrlRoutinesTest, ResolveLinkUrl)
{
    // Plain names join the base's folder, which ends at its last slash once the query is gone. One
    // "../" is taken off: from /x/y/ the link ../../b.htm goes up to /x/ and keeps the second step
    // as text. A single address inside a link wins over the base and loses quotes, blanks and a
    // closing ");". With two addresses inside, as in go.asp?u=...&v=..., the link comes back
    // unchanged and is not even joined.
    const struct {
        const char* link;
        const char* base;
        const char* resolved;
    } cases[] = {
        {"/img/a.gif", "http://host/x/y.htm?id=1", "http://host/img/a.gif"},
        {"b.htm", "http://host/x/", "http://host/x/b.htm"},
        {"b.htm", "http://host/x/y.htm", "http://host/x/b.htm"},
        {"../b.htm", "http://host/x/y/z.htm", "http://host/x/b.htm"},
        {"../../b.htm", "http://host/x/y/z.htm", "http://host/x/../b.htm"},  // one level only
        {"./b.htm", "http://host/x/z.htm", "http://host/x/b.htm"},
        {"mailto: 'a b'@x", "http://host/", "mailto: 'a b'@x"},
        {"open('http://other/c d.zip');", "http://host/", "http://other/cd.zip"},
        {"javascript:window.open('c.htm','_blank')", "http://host/x/y.htm", "http://host/x/c.htm"},
        {"javascript:show('p.htm')", "http://host/x/y.htm", "http://host/x/p.htm"},
        {"javascript:go()", "http://host/x/y.htm", "javascript:go()"},
        {"JavaScript:noCall ", "http://host/x/y.htm", "JavaScript:noCall "},
        {"javascript:go('/top.htm')", "http://host/x/y.htm", "http://host/top.htm"},
        {"http://other/a.zip", "http://host/", "http://other/a.zip"},
        {"go.asp?u=http://a/x&v=http://b/y", "http://host/", "go.asp?u=http://a/x&v=http://b/y"},
        {"url=ftp://other/f.iso", "http://host/", "ftp://other/f.iso"},
        {"play(\"mms://media/s.asf\");", "http://host/", "mms://media/s.asf"},
        {"play(\"mms://media/s.asf\")", "http://host/", "mms://media/s.asf)"},           // only ");" goes
        {"window.open('https://other/s.zip');", "http://host/", "https://other/s.zip"},  // the real scheme length
        {"a.htm", "http://host", "http://host/a.htm"},                                   // a bare site is its root
        {"/a.htm", "http://host?x=1", "http://host/a.htm"},
        {"sub/it's.htm", "http://host/d/", "http://host/d/sub/its.htm"},
        // Every other relative form as RFC 3986 resolves it.
        {"//other:81/ok", "http://host/x/y.htm", "http://other:81/ok"},
        {"?x=1", "http://host/toquery", "http://host/toquery?x=1"},
        {"?x=2", "http://host/d/p.asp?x=1", "http://host/d/p.asp?x=2"},
        {"#part", "http://host/d/p.htm", "http://host/d/p.htm#part"},
        {"../b.htm", "http://host/a.htm", "http://host/b.htm"},  // nothing above the root
        {"b.htm?u=1", "http://host/x/y.htm?id=1", "http://host/x/b.htm?u=1"},
        {"./c/./d.htm", "http://host/x/", "http://host/x/c/d.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLinkUrl(QString::fromUtf8(c.link), QString::fromUtf8(c.base)), QString::fromUtf8(c.resolved))
            << c.link << " against " << c.base;
}

TEST(UrlRoutinesTest, ExtractScriptCallUrl)
{
    // The first quoted argument is joined to the directory, which is itself cut behind its last
    // slash, so x/y.htm serves as x/. Without such an argument the link comes back unchanged. A
    // lone quote gives an empty argument and so the bare directory. In the nested call the
    // argument begins with javascript: and is therefore not joined.
    const struct {
        const char* link;
        const char* directory;
        const char* url;
    } cases[] = {
        {"javascript:window.open('c.htm','_blank')", "http://host/x/", "http://host/x/c.htm"},
        {"javascript:show(\"p.htm\")", "http://host/x/y.htm", "http://host/x/p.htm"},
        {"javascript:go()", "http://host/x/", "javascript:go()"},
        {"javascript:go", "http://host/x/", "javascript:go"},
        {"javascript:go(')", "http://host/x/", "http://host/x/"},
        {"javascript:a(javascript:b('in.htm'))", "http://host/x/", "javascript:b(in.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractScriptCallUrl(QString::fromUtf8(c.link), QString::fromUtf8(c.directory)),
                  QString::fromUtf8(c.url))
            << c.link;
}

TEST(UrlRoutinesTest, OnlyWebAddressesGoToTheBrowser)
{
    const struct {
        const char* url;
        bool browsable;
    } cases[] = {
        {"http://host/a.zip", true},   {" HTTPS://host/ ", true}, {"ftp://host/pub/x", true},
        {"file:///etc/passwd", false}, {"/usr/bin/xterm", false}, {"mailto:x@y", false},
        {"javascript:go()", false},    {"http:///nohost", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!browsableUrl(QString::fromUtf8(c.url)).isEmpty(), c.browsable) << c.url;
}
