/*
 * Finds and removes the characters a reader would not see. Text is walked by code point, not by
 * UTF-16 unit, so a surrogate pair is judged and kept or dropped as one character.
 */
#include "core/base/Characters.h"

#include <QChar>

namespace quorvex {

bool hasControlCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (isControlCharacter(c.unicode()))
            return true;
    }
    return false;
}

bool isInvisibleCharacter(char32_t c)
{
    if (c < 0xa0)  // no table lookup for ASCII
        return isControlCharacter(c);
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

CodePoint codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    // The bound is tested before the next unit is read. A high surrogate at the very end therefore
    // comes back alone with width 1, and isInvisibleCharacter sorts it under Other_Surrogate.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    return {c.unicode(), 1};
}

QString withoutInvisibleCharacters(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (!isInvisibleCharacter(c.value))
            out += text.mid(i, c.width);
        i += c.width;
    }
    return out;
}

}  // namespace quorvex
