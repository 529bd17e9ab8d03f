#pragma once

#include "core/download/Records.h"

#include <QByteArray>
#include <QString>

namespace quorvex::test {

// A file kept as a run leaves it: its bytes in the save folder under name, and its record in the
// cache for url in that folder, with target where it was to go. Returns the file's path once the
// record is written.
QString keepFile(const QString& folder, const QString& name, const QString& url, const QString& target,
                 const QByteArray& bytes, const Continuation& kept);

}  // namespace quorvex::test
