#pragma once

#include <QByteArray>
#include <QString>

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

// The page as text for the info library: decoded with its declared charset, else the system's.
QString pageText(const QByteArray& bytes);

}  // namespace quorvex
