#include "core/download/Storing.h"

#include "core/download/OpenFile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QUrl>

#include <cstring>
#include <vector>

namespace quorvex {

namespace {
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Lowers ASCII letters only: the other bytes of a page in any encoding stay as they are.
QByteArray asciiLower(const QByteArray& bytes)
{
    QByteArray out = bytes;
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// Where the tag `lowered` (lower case, starting with "<") first stands in the page, ASCII letters
// compared without case; -1 when it does not. Jumps from "<" to "<", so a page is not copied.
qsizetype indexOfTag(const QByteArray& page, const QByteArray& lowered)
{
    const char* begin = page.constData();
    const char* end = begin + page.size();
    const qsizetype n = lowered.size();
    for (const char* at = begin; end - at >= n;) {
        at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at - n + 1)));
        if (!at)
            break;
        qsizetype i = 1;
        while (i < n && asciiLower(at[i]) == lowered[i])
            ++i;
        if (i == n)
            return at - begin;
        ++at;
    }
    return -1;
}

// The titles of error pages, in the order they are tried. A browser's own error pages carry every
// one but the server's "404 Not Found".
const QString serverNotFound = QStringLiteral("<TITLE>404 Not Found</TITLE>");
const QStringList& errorTitles()
{
    static const QStringList titles{
        QStringLiteral("<title>找不到服务器</title>"),
        QStringLiteral("<TITLE>403 Forbidden</TITLE>"),
        QStringLiteral("<title>HTTP 404 未找到</title>"),
        serverNotFound,
        QStringLiteral("<title>HTTP 500 内部服务器错误</title>"),
        QStringLiteral("<title>网页无法显示</title>"),
        QStringLiteral("<TITLE>无法找到网页</TITLE>"),
    };
    return titles;
}

// Every title in the byte forms a page may carry it in, lowered for the comparison.
const std::vector<QByteArray>& errorTitleForms()
{
    static const std::vector<QByteArray> forms = [] {
        QStringEncoder gbk("GBK");
        std::vector<QByteArray> out;
        for (const QString& title : errorTitles()) {
            out.push_back(asciiLower(title.toUtf8()));
            const QByteArray inGbk = asciiLower(gbk.encode(title));
            if (inGbk != out.back())
                out.push_back(inGbk);
        }
        return out;
    }();
    return forms;
}

// The address goes in as ASCII: readable in a page of any encoding, and nothing in it can end
// the attribute or the tag.
QByteArray baseReference(const QString& url)
{
    const QByteArray address = QUrl::toPercentEncoding(url, "!#$%&()*+,-./:;=?@[]_~");
    return " <Base href='" + address + "' target='_blank'> ";
}
}  // namespace

bool isErrorPage(const QByteArray& bytes)
{
    for (const QByteArray& form : errorTitleForms()) {
        if (indexOfTag(bytes, form) >= 0)
            return true;
    }
    return false;
}

bool isBrowserErrorPage(const QString& markup)
{
    for (const QString& title : errorTitles()) {
        if (title != serverNotFound && markup.contains(title, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool addBaseHref(int file, const QString& url)
{
    const qint64 size = openFileSize(file);
    if (size < 0 || size >= baseHrefLimit)
        return false;
    const std::optional<QByteArray> read = readOpenFile(file);
    if (!read)
        return false;
    QByteArray page = *read;

    const qsizetype html = indexOfTag(page, "<html>");
    if (html < 0 || indexOfTag(page, "<base href=") >= 0)
        return false;
    qsizetype at = indexOfTag(page, "<head>");
    if (at >= 0) {
        at += 6;
    } else {
        at = indexOfTag(page, "<body");
        if (at < 0)
            at = html + 6;
    }
    page.insert(at, baseReference(url));
    // The page only grows: what comes before the insertion stays as it is.
    return writeOpenFile(file, page.constData() + at, page.size() - at, at);
}

QString pageText(const QByteArray& bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
    return decoder.decode(bytes);
}

}  // namespace quorvex
