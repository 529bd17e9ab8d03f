#pragma once

#include <QString>
#include <QStringView>

namespace quorvex {

// A C0 or C1 control character, or DEL: what a terminal acts on instead of showing.
constexpr bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// True when the text holds a control character (isControlCharacter).
bool hasControlCharacter(QStringView text);

// A control character, or one that shows nothing of its own yet changes how the text around it
// reads: the format characters (bidirectional overrides and isolates, zero-width characters, the
// byte-order mark, the soft hyphen), the line and paragraph separators, and a lone surrogate.
bool isInvisibleCharacter(char32_t c);

// The character that starts at index i, and how many UTF-16 units it takes (a lone surrogate is one).
struct CodePoint {
    char32_t value;
    qsizetype width;
};
CodePoint codePointAt(QStringView text, qsizetype i);

// The text without its invisible characters.
QString withoutInvisibleCharacters(QStringView text);

}  // namespace quorvex
