#pragma once

#include <QString>

namespace quorvex {

// Shows a web address in the user's browser. Anything that is not an http, https or ftp address
// (a local file, a program) is not handed to the desktop; false then, or when the desktop cannot open it.
bool openUrlInBrowser(const QString& url);

}  // namespace quorvex
