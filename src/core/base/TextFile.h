#pragma once

#include "core/base/Failure.h"

#include <QString>

#include <optional>

namespace quorvex {

// Text files the program writes (exports, saved texts) are in the system's encoding: UTF-8 on
// Unix, the ANSI code page on Windows.
// The name of that encoding as a web page declares it.
QString systemEncodingName();

// Writes text as a file in the system's encoding, replacing what was there; a failure (no
// permission, a full disk) names the file's error.
std::optional<Failure> writeTextFile(const QString& path, const QString& text);

}  // namespace quorvex
