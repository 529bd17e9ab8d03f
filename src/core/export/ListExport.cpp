#include "core/export/ListExport.h"

#include "core/base/TextFile.h"
#include "core/download/Paths.h"
#include "core/list/DownloadList.h"

#include <QLocale>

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

// Link names and file names are page text, never markup.
QString pageText(const QString& text)
{
    QString out;
    out.reserve(text.size());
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
    return out;
}

// Nothing in an address can end the href attribute.
QString hrefText(const QString& url)
{
    QString out = url;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// UBB reads "[" and "]" as tags: in a name they become the look-alike brackets.
QString ubbName(QString name)
{
    name.replace(QLatin1Char('['), QChar(u'〖'));
    name.replace(QLatin1Char(']'), QChar(u'〗'));
    return name;
}

QString numbered(bool on, int n)
{
    return on ? QString::number(n) + QLatin1String("  ") : QString();
}

QString sized(bool on, const Item& item)
{
    return on ? QLatin1String(" (") + item.size + QLatin1Char(')') : QString();
}

QString fileNamed(bool on, const QString& fileName)
{
    return on ? QStringLiteral(" 文件名：") + fileName : QString();
}

QString charsetLine()
{
    return QStringLiteral("<meta charset=\"") + systemEncodingName() + QStringLiteral("\">");
}

QString line(Format format, const Options& options, int n, const Item& item)
{
    return format == Format::Text ? textLine(options, n, item) : webLine(options, n, item);
}
}  // namespace

std::vector<Item> checkedItems(const DownloadList& list)
{
    std::vector<Item> items;
    for (int i = 1; i <= list.count(); ++i) {
        const DownloadItem& item = list.item(i);
        if (item.checked)
            items.push_back({item.linkName, item.url(), item.size()});
    }
    return items;
}

QString shortDate(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString textLine(const Options& o, int n, const Item& item)
{
    QString out = numbered(o.textNumber, n);
    if (o.textName)
        out += item.linkName;
    out += sized(o.textSize, item);
    if (o.textConnector)
        out += o.textConnectorText;
    if (o.textUrl)
        out += item.url;
    return out;
}

QString webLine(const Options& o, int n, const Item& item)
{
    QString out = numbered(o.webNumber, n);
    out += QLatin1String(" <A href=\"") + hrefText(item.url) + QLatin1String("\" target=_blank>") +
           pageText(item.linkName) + QLatin1String("</A> ");
    if (o.webConnector)
        out += o.webConnectorText;
    out += fileNamed(o.webFileName, pageText(getFileNameFromPath(item.url)));
    out += sized(o.webSize, item);
    out += QLatin1String(" <br>");
    return out;
}

QString webHeader(const Options& o, const QString& date, const QString& eol)
{
    QString out = QLatin1String("<title>") + o.pageTitle + QLatin1String("</title>");
    for (const char16_t* styleLine : styleLines)
        out += QString::fromUtf16(styleLine) + eol;
    out += QStringLiteral("Quorvex－保存链接：<br>") + date + QLatin1String("<hr>");
    return out;
}

QString ubbText(const Options& o, const std::vector<Item>& items, const QString& date, const UbbLinks& links,
                const QString& eol)
{
    QString out = QLatin1String("[url=") + links.homePage + QStringLiteral("]Quorvex[/url]－保存链接：") + date + eol;
    int n = 0;
    for (const Item& item : items) {
        out += eol + numbered(o.webNumber, ++n) + QLatin1String(" [url=") + item.url + QLatin1Char(']') +
               ubbName(item.linkName) + QLatin1String("[/url]   ");
        if (o.webConnector)
            out += o.webConnectorText;
        out += fileNamed(o.webFileName, getFileNameFromPath(item.url));
        out += sized(o.webSize, item);
    }
    out += eol + QLatin1String("[url=") + links.homePage + QLatin1String("][IMG]") + links.logo +
           QLatin1String("[/IMG][/url] ");
    return out;
}

QString fileText(Format format, const Options& options, const std::vector<Item>& items, const QString& date)
{
    QString out;
    if (format == Format::Web)
        out = charsetLine() + crlf + webHeader(options, date, crlf) + crlf;
    int n = 0;
    for (const Item& item : items)
        out += line(format, options, ++n, item) + crlf;
    return out;
}

QString viewText(Format format, const Options& options, const std::vector<Item>& items, const QString& date)
{
    const QString lf = QStringLiteral("\n");
    QString out;
    if (format == Format::Web)
        out = charsetLine() + lf + webHeader(options, date, lf);
    int n = 0;
    for (const Item& item : items)
        out += lf + line(format, options, ++n, item);
    return out;
}

}  // namespace quorvex::listexport
