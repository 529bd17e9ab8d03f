#pragma once

#include <QByteArray>
#include <QString>

namespace quorvex {

// The file name a Content-Disposition header value gives, as the server wrote it (not yet cleaned);
// empty when it gives none. `filename*` (charset'language'percent-encoded, in UTF-8, ISO-8859-1 or
// GBK/GB2312/GB18030) wins over `filename` (a token or a quoted string), which is read as browsers
// read it: RFC 2047 words (=?UTF-8?B?...?=, =?GBK?Q?...?=) decoded; else, in a value of ASCII only,
// %XX decoded when the bytes make UTF-8 or else GB18030; else raw UTF-8 or GB18030 bytes taken as
// such. Parameter names ignore case; a value that cannot be decoded is passed over.
// One pass over the value, whatever it holds.
QString contentDispositionFileName(const QByteArray& value);

}  // namespace quorvex
