#pragma once

#include <QString>

namespace quorvex {

// What a failed step reports: the failing library's code and message (SQLite, curl, a file, a
// socket). Users see the code immediately followed by the description, as every failure is told.
struct Failure {
    int code = 0;
    QString description;
    QString text() const { return QString::number(code) + description; }
};

}  // namespace quorvex
