/*
 * Turns the checked items of the download list into plain text lines, an HTML page or UBB code.
 * checkedItems() gathers the items first, and the builders then work from those and the options
 * alone. Names and addresses pass through oneLine() and then the escaping of their format while
 * one output string grows. The file and the view text share appendLines() and differ in which line
 * break they use and on which side of an item it stands.
 */
#include "core/export/ListExport.h"

#include "core/base/Characters.h"
#include "core/base/TextFile.h"
#include "core/download/Paths.h"
#include "core/list/DownloadList.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace quorvex::listexport {

namespace {
const QString crlf = QStringLiteral("\r\n");

// The page's style block, one entry a line; several lines end with blanks of their own.
const char16_t* const styleLines[] = {
    u"<style type=\"text/css\">",
    u"A:link,A:active,A:visited",
    u"{TEXT-DECORATION:none ",
    u";Color:#000000}",
    u"A:hover{TEXT-DECORATION: ",
    u"underline;Color:#4455aa}",
    u"",
    u"BODY{",
    u"FONT-SIZE: 12px;",
    u"COLOR: #000000;",
    u"FONT-FAMILY:  宋体;",
    u"background-color: #FFFFFF; ",
    u"scrollbar-face-color: ",
    u"#DEE3E7;",
    u"scrollbar-highlight-color: ",
    u"#FFFFFF;",
    u"scrollbar-shadow-color: ",
    u"#DEE3E7;",
    u"scrollbar-3dlight-color: ",
    u"#D1D7DC;",
    u"scrollbar-arrow-color:  ",
    u"#006699;",
    u"scrollbar-track-color: ",
    u"#EFEFEF;",
    u"scrollbar-darkshadow-color: ",
    u"#98AAB1;",
    u"}",
    u"</style>",
};

// A name or an address is one line of the export: a line break or another control character in it
// would forge a line of its own, so each becomes a space.
QString oneLine(const QString& text)
{
    const auto isControl = [](QChar c) { return isControlCharacter(c.unicode()); };
    // Text without control characters, the usual case, goes back unchanged and is not scanned for
    // replacement.
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString line = text;
    // Replaced one for one, so the length stays the same and a CR LF pair leaves two spaces.
    std::replace_if(line.begin(), line.end(), isControl, QLatin1Char(' '));
    return line;
}

// Only these addresses become links of the page; any other (javascript:, data:) stays text.
bool isWebAddress(const QString& url)
{
    static const QRegularExpression webScheme(QStringLiteral("^\\s*(https?|ftp):"),
                                              QRegularExpression::CaseInsensitiveOption);
    return webScheme.match(url).hasMatch();
}

// Link names and file names are page text, never markup.
void appendPageText(QString& out, const QString& text)
{
    // A single pass over the source, so the "&" of an entity just written is not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c". Quotes stay as they are, which is right between tags but not
    // inside an attribute.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
}

// Nothing in an address can end the href attribute.
void appendHref(QString& out, const QString& url)
{
    // Relies on appendWebLine() putting the attribute in double quotes. The browser turns the
    // entities back, so "?a=1&b=2", written as "?a=1&amp;b=2", still opens the same address.
    for (const QChar c : url) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else
            out += c;
    }
}

// UBB reads "[" and "]" as tags: in a name they become the look-alike brackets, in an address
// their percent-encoding.
QString ubbUrl(QString url)
{
    // "a[1].zip" becomes "a%5B1%5D.zip", so the closing bracket of the url tag is the first one
    // the reader meets.
    url.replace(QLatin1Char('['), QLatin1String("%5B"));
    url.replace(QLatin1Char(']'), QLatin1String("%5D"));
    return url;
}

QString ubbName(QString name)
{
    name.replace(QLatin1Char('['), QChar(u'〖'));
    name.replace(QLatin1Char(']'), QChar(u'〗'));
    return name;
}

void appendNumber(QString& out, bool on, int n)
{
    if (on)
        out += QString::number(n) + QLatin1String("  ");
}

void appendSize(QString& out, bool on, const Item& item)
{
    // The size is printed as the item holds it; an empty one still gives " ()".
    if (on)
        out += QLatin1String(" (") + item.size + QLatin1Char(')');
}

const QString fileNameLabel = QStringLiteral(" 文件名：");

// Names the system encoding, so the page reads correctly only when its text is also stored in that
// encoding.
QString charsetLine()
{
    return QStringLiteral("<meta charset=\"") + systemEncodingName() + QStringLiteral("\">");
}

// With every switch on, item 3 named "a" of size "1 KB" and a connector "=" gives "3  a (1 KB)="
// followed by the address. The line break is left to the caller.
void appendTextLine(QString& out, const Options& o, int n, const Item& item)
{
    appendNumber(out, o.textNumber, n);
    if (o.textName)
        out += oneLine(item.linkName);
    appendSize(out, o.textSize, item);
    if (o.textConnector)
        out += o.textConnectorText;
    if (o.textUrl)
        out += oneLine(item.url);
}

void appendWebLine(QString& out, const Options& o, int n, const Item& item)
{
    // Flattened once, before the scheme test, so the test, the link and the file name all see the
    // same address.
    const QString url = oneLine(item.url);
    appendNumber(out, o.webNumber, n);
    if (isWebAddress(url)) {
        out += QLatin1String(" <A href=\"");
        appendHref(out, url);
        out += QLatin1String("\" target=_blank>");
        appendPageText(out, oneLine(item.linkName));
        out += QLatin1String("</A> ");
    } else {
        // Without a link to carry it, the address itself is written out after the name.
        out += QLatin1Char(' ');
        appendPageText(out, oneLine(item.linkName));
        out += QLatin1Char(' ');
        appendPageText(out, url);
        out += QLatin1Char(' ');
    }
    if (o.webConnector)
        out += o.webConnectorText;
    if (o.webFileName) {
        out += fileNameLabel;
        appendPageText(out, getFileNameFromPath(url));
    }
    appendSize(out, o.webSize, item);
    out += QLatin1String(" <br>");
}

// The lines of the items, each after `before` and before `after`.
void appendLines(QString& out, Format format, const Options& options, const std::vector<Item>& items,
                 const QString& before, const QString& after)
{
    // One allocation for the whole text: the pieces of every item plus room for its fixed parts.
    qsizetype size = out.size();
    // An address counts twice for the page because it can appear in the link and again in the file
    // name. A name of 10, an address of 50 and a size of 6 characters reserve 10 + 100 + 6 + 64 =
    // 180 there, and 130 for text. Too low an estimate costs only another allocation.
    for (const Item& item : items)
        size += item.linkName.size() + item.url.size() * (format == Format::Web ? 2 : 1) + item.size.size() + 64;
    out.reserve(size);
    // Numbers start at 1 in each call and advance even when they are not shown.
    int n = 0;
    for (const Item& item : items) {
        out += before;
        if (format == Format::Text)
            appendTextLine(out, options, ++n, item);
        else
            appendWebLine(out, options, ++n, item);
        out += after;
    }
}
}  // namespace

std::vector<Item> checkedItems(const DownloadList& list)
{
    std::vector<Item> items;
    // The count only sets the capacity; the checked flag in the loop decides what goes in.
    items.reserve(size_t(list.counts().checked));
    // The list counts from 1, so count() itself is included and an empty list yields nothing.
    for (int i = 1; i <= list.count(); ++i) {
        const DownloadItem& item = list.item(i);
        if (item.checked)
            items.push_back({item.linkName, item.url(), item.size()});
    }
    return items;
}

QString shortDate(const QDate& date)
{
    // Follows the system's locale, so the text differs between machines and suits display, not
    // parsing.
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// Built by the same function as a line of the full export, so the two agree; the number is the
// caller's.
QString textLine(const Options& o, int n, const Item& item)
{
    QString out;
    appendTextLine(out, o, n, item);
    return out;
}

QString webLine(const Options& o, int n, const Item& item)
{
    QString out;
    appendWebLine(out, o, n, item);
    return out;
}

// Each style line ends with eol, but neither the title nor the closing rule does: the caller
// separates the header from what follows.
QString webHeader(const Options& o, const QString& date, const QString& eol)
{
    QString out = QLatin1String("<title>") + o.pageTitle + QLatin1String("</title>");
    for (const char16_t* styleLine : styleLines)
        out += QString::fromUtf16(styleLine) + eol;
    out += QStringLiteral("Quorvex－保存链接：<br>") + date + QLatin1String("<hr>");
    return out;
}

// The heading ends with one eol and each item begins with another, which leaves a blank line
// before the first item.
QString ubbText(const Options& o, const std::vector<Item>& items, const QString& date, const UbbLinks& links,
                const QString& eol)
{
    QString out = QLatin1String("[url=") + links.homePage + QStringLiteral("]Quorvex[/url]－保存链接：") + date + eol;
    int n = 0;
    for (const Item& item : items) {
        out += eol;
        // The UBB form has no switches of its own here and follows those of the web page.
        appendNumber(out, o.webNumber, ++n);
        // Line breaks go first, then the brackets, so the address can end neither its line nor its
        // tag.
        const QString url = ubbUrl(oneLine(item.url));
        out += QLatin1String(" [url=") + url + QLatin1Char(']') + ubbName(oneLine(item.linkName)) +
               QLatin1String("[/url]   ");
        if (o.webConnector)
            out += o.webConnectorText;
        if (o.webFileName)
            out += fileNameLabel + ubbName(getFileNameFromPath(url));
        appendSize(out, o.webSize, item);
    }
    out += eol + QLatin1String("[url=") + links.homePage + QLatin1String("][IMG]") + links.logo +
           QLatin1String("[/IMG][/url] ");
    return out;
}

// Each item ends with CR LF, the last one too: two items give "A\r\nB\r\n". As text, an empty list
// gives an empty string; as a page, the header remains.
QString fileText(Format format, const Options& options, const std::vector<Item>& items, const QString& date)
{
    QString out;
    if (format == Format::Web)
        out = charsetLine() + crlf + webHeader(options, date, crlf) + crlf;
    appendLines(out, format, options, items, QString(), crlf);
    return out;
}

// The break comes before each item, so two text items give "\nA\nB", with an empty first line and
// no break at the end. On the page that leading break also separates the header from the first
// item.
QString viewText(Format format, const Options& options, const std::vector<Item>& items, const QString& date)
{
    const QString lf = QStringLiteral("\n");
    QString out;
    if (format == Format::Web)
        out = charsetLine() + lf + webHeader(options, date, lf);
    appendLines(out, format, options, items, lf, QString());
    return out;
}

}  // namespace quorvex::listexport
