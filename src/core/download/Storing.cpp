#include "core/download/Storing.h"

#include "core/download/OpenFile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <vector>

#include <unistd.h>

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

// Where the tag `lowered` (lower case, starting with "<") first stands in the page from `from` on,
// ASCII letters compared without case; -1 when it does not. Jumps from "<" to "<", so a page is not
// copied.
qsizetype indexOfTag(const QByteArray& page, const QByteArray& lowered, qsizetype from = 0)
{
    const char* begin = page.constData();
    const char* end = begin + page.size();
    const qsizetype n = lowered.size();
    for (const char* at = begin + std::min(from, page.size()); end - at >= n;) {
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

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Bytes [from, to) of a page.
struct Span {
    qsizetype from = 0, to = 0;
    bool isEmpty() const { return to <= from; }
};

QByteArray textOf(const QByteArray& page, Span span)
{
    return page.mid(span.from, span.to - span.from);
}

// One attribute of a tag: its name lowered and where its value stands.
struct Attribute {
    QByteArray name;
    Span value;
};

// The attributes of the tag whose name ends at `at`, read as a browser reads them; where the tag
// ends is put in end (just past its ">"), or -1 when the page ends inside it.
std::vector<Attribute> attributes(const QByteArray& page, qsizetype at, qsizetype& end)
{
    std::vector<Attribute> out;
    const qsizetype n = page.size();
    end = -1;
    while (at < n) {
        while (at < n && (isBlank(page[at]) || page[at] == '/'))
            ++at;
        if (at >= n)
            return out;
        if (page[at] == '>') {
            end = at + 1;
            return out;
        }
        const qsizetype nameStart = at;
        while (at < n && !isBlank(page[at]) && page[at] != '=' && page[at] != '>' && page[at] != '/')
            ++at;
        Attribute a{asciiLower(page.mid(nameStart, at - nameStart)), {}};
        while (at < n && isBlank(page[at]))
            ++at;
        if (at < n && page[at] == '=') {
            ++at;
            while (at < n && isBlank(page[at]))
                ++at;
            if (at < n && (page[at] == '"' || page[at] == '\'')) {
                const qsizetype close = page.indexOf(page[at], at + 1);
                if (close < 0)
                    return out;
                a.value = {at + 1, close};
                at = close + 1;
            } else {
                const qsizetype valueStart = at;
                while (at < n && !isBlank(page[at]) && page[at] != '>')
                    ++at;
                a.value = {valueStart, at};
            }
        }
        out.push_back(std::move(a));
    }
    return out;
}

// The value of "charset=" in a Content-Type text within span, quotes left out.
Span charsetParameter(const QByteArray& text, Span span)
{
    const QByteArray lowered = asciiLower(textOf(text, span));
    for (qsizetype at = lowered.indexOf("charset"); at >= 0; at = lowered.indexOf("charset", at + 7)) {
        if (at > 0 && !isBlank(lowered[at - 1]) && !QByteArrayView(";\"'").contains(lowered[at - 1]))
            continue;  // the end of another parameter's name
        qsizetype i = at + 7;
        while (i < lowered.size() && isBlank(lowered[i]))
            ++i;
        if (i >= lowered.size() || lowered[i] != '=')
            continue;
        ++i;
        while (i < lowered.size() && (isBlank(lowered[i]) || lowered[i] == '"' || lowered[i] == '\''))
            ++i;
        qsizetype valueEnd = i;
        while (valueEnd < lowered.size() && !isBlank(lowered[valueEnd]) &&
               !QByteArrayView(";\"'").contains(lowered[valueEnd]))
            ++valueEnd;
        return {span.from + i, span.from + valueEnd};
    }
    return {};
}

// Where each <meta> tag names the page's charset, in page order.
std::vector<Span> charsetDeclarations(const QByteArray& page)
{
    std::vector<Span> out;
    for (qsizetype at = indexOfTag(page, "<meta"); at >= 0; at = indexOfTag(page, "<meta", at + 5)) {
        if (at + 5 < page.size() && !isBlank(page[at + 5]) && page[at + 5] != '/' && page[at + 5] != '>')
            continue;  // another tag, as <metadata>
        qsizetype end = -1;
        const std::vector<Attribute> found = attributes(page, at + 5, end);
        if (end < 0)
            break;  // the rest of the page is inside this tag
        Span charset, content;
        bool contentType = false;
        for (const Attribute& a : found) {
            if (a.name == "charset" && charset.isEmpty())
                charset = a.value;
            else if (a.name == "content" && content.isEmpty())
                content = a.value;
            else if (a.name == "http-equiv")
                contentType = asciiLower(textOf(page, a.value)).trimmed() == "content-type";
        }
        if (charset.isEmpty() && contentType)
            charset = charsetParameter(page, content);
        if (!charset.isEmpty())
            out.push_back(charset);
        at = end - 5;
    }
    return out;
}

// A name as it may be written into a page: nothing in it can end the attribute or the tag.
bool isCharsetName(const QByteArray& name)
{
    return !name.isEmpty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               QByteArrayView("-_.:").contains(c);
    });
}

// Two names of one charset as pages write them: "UTF-8", "utf8".
bool sameCharset(const QByteArray& a, const QByteArray& b)
{
    const auto key = [](const QByteArray& name) {
        QByteArray k = asciiLower(name);
        k.removeIf([](char c) { return c == '-' || c == '_'; });
        return k;
    };
    return key(a) == key(b);
}

bool startsWithByteOrderMark(const QByteArray& page)
{
    return page.startsWith("\xEF\xBB\xBF") || page.startsWith("\xFE\xFF") || page.startsWith("\xFF\xFE");
}

// Just past the start tag `lowered` (as "<head"), or -1; another tag that begins alike does not count.
qsizetype afterStartTag(const QByteArray& page, const QByteArray& lowered)
{
    for (qsizetype at = indexOfTag(page, lowered); at >= 0; at = indexOfTag(page, lowered, at + 1)) {
        const qsizetype next = at + lowered.size();
        if (next < page.size() && !isBlank(page[next]) && page[next] != '>' && page[next] != '/')
            continue;
        qsizetype end = -1;
        attributes(page, next, end);
        return end;
    }
    return -1;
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
    QStringDecoder decoder;
    if (!startsWithByteOrderMark(bytes))
        decoder = QStringDecoder(declaredCharset(bytes).constData());
    if (!decoder.isValid())
        decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QByteArray declaredCharset(const QByteArray& page)
{
    const QByteArray start = page.left(charsetSearchLimit);
    const std::vector<Span> found = charsetDeclarations(start);
    return found.empty() ? QByteArray() : textOf(start, found.front());
}

std::optional<QByteArray> withDeclaredCharset(const QByteArray& start, const QByteArray& charset)
{
    if (!isCharsetName(charset) || startsWithByteOrderMark(start))
        return std::nullopt;
    QByteArray page = start;
    const std::vector<Span> found = charsetDeclarations(page);
    if (found.empty()) {
        qsizetype at = afterStartTag(page, "<head");
        if (at < 0)
            at = afterStartTag(page, "<html");
        if (at < 0)
            return std::nullopt;
        page.insert(at, "<meta charset=\"" + charset + "\">");
    } else {
        bool changed = false;
        // From the last, so the places of the ones before hold.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            if (!sameCharset(textOf(page, *it), charset)) {
                page.replace(it->from, it->to - it->from, charset);
                changed = true;
            }
        }
        if (!changed)
            return std::nullopt;
    }
    // A start tag inside another tag's value, or a tag that never ends, would take the new text in
    // and read otherwise: a page that does not then declare just this charset is left as it came.
    const std::vector<Span> now = charsetDeclarations(page);
    if (now.empty() || !std::all_of(now.begin(), now.end(), [&](const Span& s) {
            return sameCharset(textOf(page, s), charset);
        }))
        return std::nullopt;
    return page;
}

QByteArray charsetOf(const QByteArray& contentType)
{
    const QByteArray name = textOf(contentType, charsetParameter(contentType, {0, contentType.size()}));
    return isCharsetName(name) ? name : QByteArray();
}

bool declareServedCharset(int file, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        return false;
    QByteArray start(charsetSearchLimit, Qt::Uninitialized);
    const ssize_t n = ::pread(file, start.data(), size_t(start.size()), 0);
    if (n <= 0)
        return false;
    start.resize(n);
    const std::optional<QByteArray> declared = withDeclaredCharset(start, charset);
    return declared && spliceOpenFile(file, start.size(), *declared);
}

QByteArray savedPage(const QString& html, const QString& characterSet)
{
    QByteArray charset = characterSet.toLatin1();
    // A declaration is read in ASCII: UTF-16 and UTF-32 pages could declare nothing.
    const bool asciiBased = !asciiLower(charset).startsWith("utf-16") && !asciiLower(charset).startsWith("utf-32");
    QStringEncoder encoder(charset.constData());
    QByteArray bytes = encoder.isValid() && asciiBased ? encoder.encode(html) : QByteArray();
    // UTF-8 holds every character: what the page's own set cannot hold is not lost.
    if (!asciiBased || !encoder.isValid() || encoder.hasError() || !isCharsetName(charset)) {
        charset = "UTF-8";
        bytes = html.toUtf8();
    }
    const QByteArray start = bytes.left(charsetSearchLimit);
    if (const std::optional<QByteArray> declared = withDeclaredCharset(start, charset))
        bytes.replace(0, start.size(), *declared);
    return bytes;
}

}  // namespace quorvex
