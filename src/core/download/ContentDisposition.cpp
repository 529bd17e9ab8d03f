#include "core/download/ContentDisposition.h"

#include <QStringDecoder>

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
        const int high = i + 2 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexDigit(value[i + 2]);
        if (low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return decoded(value.left(charsetEnd), bytes);
}

// A plain value is meant to be ISO-8859-1, but servers send their names' own bytes: UTF-8, or on
// Chinese systems GBK. Bytes that are neither are passed over.
std::optional<QString> plainValue(const QByteArray& value)
{
    if (std::optional<QString> text = decoded("utf-8", value))
        return text;
    return decoded("gb18030", value);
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
