/*
 * Takes the web address out of a download client's link, or tells in two languages why it can't.
 * unwrapAddress picks the wrapper by its scheme, then undoes the Base64, the client's marks and
 * the character encoding in that order, and accepts the result only as an http, https or ftp
 * address with a host. A wrapper inside a wrapper is therefore refused. Text with no listed scheme
 * comes back unchanged with both reasons empty.
 */
#include "core/list/WrappedLinks.h"

#include "core/base/Characters.h"
#include "core/probe/UrlRoutines.h"

#include <QStringDecoder>
#include <QUrl>

namespace quorvex {

namespace {
constexpr qsizetype maxWrapped = 16 * 1024;

struct Wrapper {
    const char* scheme;
    const char* front;
    const char* back;
    const char* name;  // as Chinese users call the link
    const char* englishName;
};
const Wrapper wrappers[] = {
    {"thunder://", "AA", "ZZ", "迅雷链接", "thunder link"},
    {"flashget://", "[FLASHGET]", "[FLASHGET]", "快车链接", "flashget link"},
    {"qqdl://", "", "", "旋风链接", "qqdl link"},
};

IncomingAddress refused(const QString& chinese, const QString& english)
{
    return {QString(), chinese, english};
}

// The bytes of the Base64 text in either alphabet, escapes taken off; nullopt when it is not Base64.
std::optional<QByteArray> fromBase64(const QString& payload)
{
    // Checked before toLatin1, which can't represent every character and would alter the payload
    // unnoticed.
    for (const QChar c : payload) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    QByteArray ascii = payload.toLatin1();
    if (ascii.contains('%'))
        ascii = QByteArray::fromPercentEncoding(ascii);
    // A browser adds a "/" after what it takes for a host.
    QByteArray trimmed = ascii;
    while (trimmed.endsWith('/'))
        trimmed.chop(1);
    // The untrimmed text goes first because "/" is also a digit of the standard alphabet and may
    // be data. An empty result counts as a failure, so the next combination is tried.
    for (const QByteArray& candidate : {ascii, trimmed}) {
        for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
            auto decoded =
                QByteArray::fromBase64Encoding(candidate, alphabet | QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && !decoded.decoded.isEmpty())
                return decoded.decoded;
        }
    }
    return std::nullopt;
}

// UTF-8 when the bytes are that, else GB18030, which also reads GBK and GB2312.
QString decodedInner(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes, so
    // such text goes on to GB18030.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    // Where Qt has no GB18030 converter, the faulty UTF-8 reading is returned.
    return gb18030.isValid() ? gb18030(bytes) : text;
}

bool isWebAddress(const QString& text)
{
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (!text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            continue;
        // The first scheme that fits decides, since no text starts with two of them.
        return !hasControlCharacter(text) && !QUrl(text).host().isEmpty();
    }
    return false;
}
}  // namespace

IncomingAddress unwrapAddress(const QString& text)
{
    // Only the comparisons use the trimmed copy; an address in no wrapper is returned with its
    // blanks.
    const QString given = text.trimmed();
    for (const char* scheme : {"ed2k://", "magnet:"}) {
        if (given.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return refused(unsupportedLinkKind, QStringLiteral("unsupported kind of link"));
    }
    for (const Wrapper& w : wrappers) {
        if (!given.startsWith(QLatin1String(w.scheme), Qt::CaseInsensitive))
            continue;
        const QString name = QString::fromUtf8(w.name);
        const QString englishName = QLatin1String(w.englishName);
        if (given.size() > maxWrapped)
            return refused(name + QStringLiteral("超过 16 KiB"), englishName + QStringLiteral(" over 16 KiB"));
        QString payload = given.mid(qsizetype(qstrlen(w.scheme)));
        // Without a "&" the position is -1 and left keeps the whole payload.
        if (qstrcmp(w.scheme, "flashget://") == 0)
            payload = payload.left(payload.indexOf(QLatin1Char('&')));  // the site's mark after it
        const std::optional<QByteArray> bytes = fromBase64(payload);
        const QByteArray front(w.front), back(w.back);
        // The length is tested so the two marks can't share bytes: a lone "[FLASHGET]" of 10 bytes
        // both starts and ends with the mark, but 20 are needed. It also keeps the length given to
        // mid from going negative.
        if (!bytes || bytes->size() < front.size() + back.size() || !bytes->startsWith(front) ||
            !bytes->endsWith(back))
            return refused(name + QStringLiteral("无法解码"), QStringLiteral("cannot decode the ") + englishName);
        const QString inner =
            trimBlanks(decodedInner(bytes->mid(front.size(), bytes->size() - front.size() - back.size())));
        if (!isWebAddress(inner))
            return refused(name + QStringLiteral("里不是 http、https 或 ftp 网址"),
                           QStringLiteral("the ") + englishName + QStringLiteral(" holds no http, https or ftp address"));
        return {inner, QString(), QString()};
    }
    return {text, QString(), QString()};
}

}  // namespace quorvex
