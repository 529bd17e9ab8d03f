#pragma once

#include <QString>
#include <QUrl>

namespace quorvex {

// The file type shown in the list for an address: the extension of its last path segment, at most
// six characters, or empty. An address carried inside another one (a redirect query) does not count.
QString urlFileType(const QString& url);

// Makes a link found in a reply or on a page absolute against the address of the page it came
// from: relative references as RFC 3986 resolves them (but a leading "../" climbs one level only),
// "javascript:" calls and an address buried in script text. Quotes, spaces and ");" are removed from the result; a
// "mailto:" link comes back unchanged.
QString resolveLinkUrl(const QString& link, const QString& base);
// The first argument of a "javascript:" call, resolved against the directory; the link itself
// when it has no argument.
QString extractScriptCallUrl(const QString& link, const QString& directory);

// The address as a web browser would open it; an empty QUrl for anything that is not an http,
// https or ftp address with a host (a local file, a program, another scheme), which is never
// handed to the desktop.
QUrl browsableUrl(const QString& url);

// An http or https address (with ftpToo an ftp one too) with a host, strictly formed, without a
// blank or a control character: what may be handed in from outside as a link or a referrer.
bool isWebAddress(const QString& text, bool ftpToo);

// Removes blanks (spaces only) at both ends; line breaks and tabs stay, as they belong to the text.
QString trimBlanks(const QString& text);

// An address as it joins the list from outside (a paste, a drop, the clipboard, the command line, a
// links file, a handed-over row): each invisible character (isInvisibleCharacter) other than a tab
// or a line break, which a pasted address keeps, as the %XX of its UTF-8 bytes, as a browser sends
// it. ESC, BEL, DEL, the C1 controls, bidirectional overrides and zero-width characters then neither
// reach a terminal nor disguise the address; the server is asked for what it was asked before.
QString withInvisibleEncoded(const QString& url);

}  // namespace quorvex
