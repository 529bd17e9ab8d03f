#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvex {

// Size limits, in bytes of the fetched file.
constexpr qint64 errorPageLimit = 5000;      // only smaller files are tested for error pages
constexpr qint64 infoLibraryLimit = 300000;  // only smaller files go into the info library
constexpr qint64 baseHrefLimit = 500001;     // files this large or larger keep their bytes

// True when the bytes hold the title of a server's or browser's error page, in UTF-8 or GBK,
// ASCII letters compared without case.
bool isErrorPage(const QByteArray& bytes);

// True when the markup of a page the browser loaded holds the title of a browser's own error page:
// the titles above but the server's "404 Not Found", letters compared without case.
bool isBrowserErrorPage(const QString& markup);

// Inserts a base reference to url into the page in the open file so its pictures and links resolve
// when it is opened from disk. Works on bytes: nothing else of the page changes, whatever its
// encoding. The file stays the same file, rewritten through its descriptor. True when it was changed.
bool addBaseHref(int file, const QString& url);

// The page as text for the info library: decoded as its byte-order mark or the first declaration of
// its charset says (see declaredCharset), else with the system's encoding.
QString pageText(const QByteArray& bytes);

// How much of the start of a page is searched for the declarations of its charset: they stand in its head.
constexpr qsizetype charsetSearchLimit = 64 * 1024;
// The charset the first of the page's <meta> tags that declares one names: its charset attribute, or
// the charset in the content of an http-equiv="Content-Type"; empty when none does.
QByteArray declaredCharset(const QByteArray& page);
// The start of a page with its charset declarations naming charset, the encoding its bytes are in, so
// that it reads from disk as it did from the server; a page that declares none is given a <meta
// charset> right after its <head> (or <html>) tag. nullopt when nothing is to change: the
// declarations agree already, a byte-order mark decides, the page has no such tag, or charset is
// no charset's name.
std::optional<QByteArray> withDeclaredCharset(const QByteArray& start, const QByteArray& charset);
// The charset a Content-Type value names, quotes removed; empty when it names none, or something that
// is no charset's name.
QByteArray charsetOf(const QByteArray& contentType);
// The same for the page in the open file, in the charset its answer's Content-Type names: rewritten
// through the descriptor. True when it was changed.
bool declareServedCharset(int file, const QByteArray& contentType);
// The page a browser holds, as the bytes of its file: in the character set it was read in, where
// that holds all its text, else in UTF-8; its declarations say which.
QByteArray savedPage(const QString& html, const QString& characterSet);

}  // namespace quorvex
