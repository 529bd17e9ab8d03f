#pragma once

#include <QString>

namespace quorvex {

// The file type shown in the list for an address: the extension of its last path segment, at most
// six characters, or empty. An address carried inside another one (a redirect query) does not count.
QString urlFileType(const QString& url);

// Removes blanks (spaces only) at both ends; line breaks and tabs stay, as they belong to the text.
QString trimBlanks(const QString& text);

}  // namespace quorvex
