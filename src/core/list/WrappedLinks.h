#pragma once

#include <QString>

namespace quorvex {

// An address as it comes in, once the wrapper of a Chinese download client is taken off it:
//   thunder://  Base64 of "AA" + address + "ZZ"
//   flashget:// Base64 of "[FLASHGET]" + address + "[FLASHGET]", maybe followed by "&…"
//   qqdl://     Base64 of the address
// The inner address may be UTF-8 or GB18030. Anything else comes back as it was given.
struct IncomingAddress {
    QString url;      // the address to take; empty when refused
    QString refusal;  // why nothing is taken, in Chinese; empty when the address is taken
    QString refusalInEnglish;

    bool refused() const { return !refusal.isEmpty(); }
    // Both languages, as quorvexctl and the browser's host tell it.
    QString bothLanguages() const { return refusal + QLatin1Char(' ') + refusalInEnglish; }
};

// The text of a link that can never be fetched here: ed2k:// and magnet:.
inline const QString unsupportedLinkKind = QStringLiteral("不支持的链接类型");

// Unwraps the text (white space around it ignored). A wrapper whose Base64 is broken, whose marks are
// missing or that holds anything but an http, https or ftp address with a host is refused, as is an
// ed2k:// or magnet: link; a wrapped text over 16 KiB is not decoded.
IncomingAddress unwrapAddress(const QString& text);

}  // namespace quorvex
