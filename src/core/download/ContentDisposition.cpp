#include "core/download/ContentDisposition.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <optional>

namespace quorvex {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const char* begin, const char* end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return QByteArray(begin, end - begin);
}

// The bytes in the named charset; nullopt for a charset not known here or bytes it cannot hold.
std::optional<QString> decoded(const QByteArray& charset, const QByteArray& bytes)
{
    const QByteArray name = charset.trimmed().toLower();
    if (name == "iso-8859-1" || name == "latin1")
        return QString::fromLatin1(bytes);
    // Stateless: a character cut short at the end is an error, not one held back for more bytes.
    QStringDecoder decoder;
    if (name == "utf-8" || name == "utf8")
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    else if (name == "gbk" || name == "gb2312" || name == "gb18030" || name == "cp936")
        decoder = QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    // The GB18030 converter puts a replacement character for a byte it cannot read, without an error.
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The byte that the two hex digits after position i give; -1 when two hex digits do not follow.
int hexByteAfter(const QByteArray& text, qsizetype i)
{
    const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexDigit(text[i + 2]);
    return low < 0 ? -1 : high * 16 + low;
}

// charset'language'percent-encoded; nullopt when malformed or not decodable.
std::optional<QString> extendedValue(const QByteArray& value)
{
    const qsizetype charsetEnd = value.indexOf('\'');
    const qsizetype languageEnd = charsetEnd < 0 ? -1 : value.indexOf('\'', charsetEnd + 1);
    if (languageEnd < 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(value.size() - languageEnd);
    for (qsizetype i = languageEnd + 1; i < value.size(); ++i) {
        if (value[i] != '%') {
            bytes += value[i];
            continue;
        }
        const int byte = hexByteAfter(value, i);
        if (byte < 0)
            return std::nullopt;
        bytes += char(byte);
        i += 2;
    }
    return decoded(value.left(charsetEnd), bytes);
}

// Bytes as servers send their names' own: UTF-8, or on Chinese systems GBK.
std::optional<QString> nameOfBytes(const QByteArray& bytes)
{
    if (std::optional<QString> text = decoded("utf-8", bytes))
        return text;
    return decoded("gb18030", bytes);
}

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Every %XX as its byte; a "%" without two hex digits after it stays, as a browser leaves it.
QByteArray percentDecoded(const QByteArray& value)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const int byte = value[i] == '%' ? hexByteAfter(value, i) : -1;
        if (byte < 0) {
            bytes += value[i];
            continue;
        }
        bytes += char(byte);
        i += 2;
    }
    return bytes;
}

// The bytes of the text of one RFC 2047 word in the "B" (base64) or "Q" encoding.
std::optional<QByteArray> wordBytes(char encoding, const QByteArray& text)
{
    if (encoding == 'b' || encoding == 'B') {
        const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        return result ? std::optional<QByteArray>(*result) : std::nullopt;
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] != '=') {
            bytes += text[i];
        } else {
            const int byte = hexByteAfter(text, i);
            if (byte < 0)
                return std::nullopt;
            bytes += char(byte);
            i += 2;
        }
    }
    return bytes;
}

// A value holding RFC 2047 words ("=?UTF-8?B?...?=", "=?GBK?Q?...?="), as mail programs taught some
// servers to write names: the words decoded, the blanks between two words dropped, the rest kept.
// Adjacent words of one charset are decoded together, so a character cut between them survives.
// nullopt when the value holds no such word or one that cannot be decoded.
std::optional<QString> encodedWordsValue(const QByteArray& value)
{
    if (!value.contains("=?") || !isAscii(value))
        return std::nullopt;
    static const QRegularExpression word(QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="));
    const QString text = QString::fromLatin1(value);
    QString out;
    QByteArray charset, pending;  // the bytes of the words of one charset not yet decoded
    const auto flush = [&] {
        if (charset.isEmpty())
            return true;
        const std::optional<QString> decodedWords = decoded(charset, pending);
        out += decodedWords.value_or(QString());
        charset.clear();
        pending.clear();
        return decodedWords.has_value();
    };
    qsizetype at = 0;
    bool found = false;
    for (const QRegularExpressionMatch& match : word.globalMatch(text)) {
        const QString between = text.mid(at, match.capturedStart() - at);
        const bool joined = found && between.trimmed().isEmpty();
        // "UTF-8*zh" names a language too (RFC 2231).
        const QByteArray wordCharset = match.captured(1).section(u'*', 0, 0).toLatin1().toLower();
        if (!joined || wordCharset != charset) {
            if (!flush())
                return std::nullopt;
            if (!joined)
                out += between;
        }
        const std::optional<QByteArray> bytes =
            wordBytes(match.captured(2)[0].toLatin1(), match.captured(3).toLatin1());
        if (!bytes)
            return std::nullopt;
        charset = wordCharset;
        pending += *bytes;
        found = true;
        at = match.capturedEnd();
    }
    if (!found || !flush())
        return std::nullopt;
    return out + text.mid(at);
}

// A plain value is meant to be ISO-8859-1, but servers send their names' own bytes, and browsers
// read RFC 2047 words and %XX in it (Chinese Java and PHP servers percent-encode the name's UTF-8 or
// GBK bytes). Bytes that none of these read are passed over.
std::optional<QString> plainValue(const QByteArray& value)
{
    if (std::optional<QString> text = encodedWordsValue(value))
        return text;
    if (value.contains('%') && isAscii(value)) {
        if (std::optional<QString> text = nameOfBytes(percentDecoded(value)))
            return text;
    }
    return nameOfBytes(value);
}

}  // namespace

QString contentDispositionFileName(const QByteArray& value)
{
    std::optional<QString> plain, extended;
    const char* p = value.constData();
    const char* const end = p + value.size();
    // Each parameter is read once: a name up to "=", then a token or a quoted string up to ";".
    // The disposition type, and anything else without "=", is passed over.
    while (p < end) {
        const char* const nameBegin = p;
        while (p < end && *p != '=' && *p != ';')
            ++p;
        const QByteArray name = trimmedBlanks(nameBegin, p).toLower();
        if (p == end || *p++ == ';')
            continue;
        while (p < end && isBlank(*p))
            ++p;
        QByteArray text;
        if (p < end && *p == '"') {
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < end)
                    ++p;
                text += *p;
            }
            while (p < end && *p != ';')
                ++p;
        } else {
            const char* const textBegin = p;
            while (p < end && *p != ';')
                ++p;
            text = trimmedBlanks(textBegin, p);
        }
        if (p < end)
            ++p;
        // The first usable one of each counts.
        if (name == "filename*" && !extended) {
            extended = extendedValue(text);
            if (extended && extended->isEmpty())
                extended.reset();
        } else if (name == "filename" && !plain) {
            plain = plainValue(text);
            if (plain && plain->isEmpty())
                plain.reset();
        }
    }
    return extended ? *extended : plain.value_or(QString());
}

}  // namespace quorvex
