#pragma once

#include "core/base/Failure.h"

#include <QString>

#include <optional>

namespace quorvex {

// Text files the program writes (exports, saved texts) are in the system's encoding: UTF-8 on
// Unix, the ANSI code page on Windows.
// The name of that encoding as a web page declares it.
QString systemEncodingName();

// The text of a file that a user or another program wrote, such as a list of links, in the
// encodings Chinese users' editors save: by its byte-order mark (UTF-8, UTF-16 LE or BE, the mark
// dropped); without one, UTF-8 when the bytes are valid UTF-8, else GB18030 (which reads GBK and
// GB2312).
QString decodedText(const QByteArray& bytes);

// Writes text as a file in the system's encoding, replacing what was there; a failure (no
// permission, a full disk) names the file's error.
std::optional<Failure> writeTextFile(const QString& path, const QString& text);

}  // namespace quorvex
