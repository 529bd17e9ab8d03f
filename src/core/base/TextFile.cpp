/*
 * Turns bytes of unknown encoding into text and writes text out in the system's encoding. Reading
 * tries the strictest evidence first: a byte-order mark, then valid UTF-8, then GB18030 as the
 * last resort.
 */
#include "core/base/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvex {

QString systemEncodingName()
{
#ifdef Q_OS_WIN
    switch (GetACP()) {
    case 936:
        return QStringLiteral("GBK");
    case 950:
        return QStringLiteral("Big5");
    case 932:
        return QStringLiteral("Shift_JIS");
    case 949:
        return QStringLiteral("EUC-KR");
    default:
        // Code page 1252, for example, gives "windows-1252".
        return QStringLiteral("windows-%1").arg(GetACP());
    }
#else
    return QStringLiteral("UTF-8");
#endif
}

QString decodedText(const QByteArray& bytes)
{
    const struct {
        QByteArrayView mark;
        QStringConverter::Encoding encoding;
    } marks[] = {{"\xEF\xBB\xBF", QStringConverter::Utf8},
                 {"\xFF\xFE", QStringConverter::Utf16LE},
                 {"\xFE\xFF", QStringConverter::Utf16BE}};
    for (const auto& m : marks) {
        if (bytes.startsWith(m.mark))
            return QStringDecoder(m.encoding,
                                  QStringDecoder::Flag::Stateless)(QByteArrayView(bytes).sliced(m.mark.size()));
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error, instead of
    // being held back for a next call. Such text goes on to GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QStringDecoder("GB18030", QStringDecoder::Flag::Stateless)(bytes);
}

std::optional<Failure> writeTextFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failure{int(file.error()), file.errorString()};
    // In slices: an export of 100,000 links never holds a second, encoded copy of itself.
    constexpr qsizetype slice = 1 << 16;
    // One encoder serves all the slices because it keeps its state: a surrogate pair split between
    // units 65535 and 65536 is joined again in the next call. A new encoder for each slice would
    // spoil that character.
    QStringEncoder encoder(QStringConverter::System);
    for (qsizetype at = 0; at < text.size(); at += slice) {
        const QByteArray bytes = encoder.encode(QStringView(text).mid(at, slice));
        if (file.write(bytes) != bytes.size())
            return Failure{int(file.error()), file.errorString()};
    }
    // QFile buffers its writes, so a full disk may show only here. Left to the destructor, that
    // error would be lost.
    if (!file.flush())
        return Failure{int(file.error()), file.errorString()};
    return std::nullopt;
}

}  // namespace quorvex
