#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex {

// The remembered save folders of "SaveList.dat": at most the first 100 non-empty lines are read,
// duplicates that differ only in letter case dropped. nullopt when there is no file.
std::optional<QStringList> loadSaveHistory(const QString& filePath);
// Writes the list in its order, one folder a line; an empty list is one empty line.
// The file is replaced whole, so a failed write leaves the old history.
bool storeSaveHistory(const QStringList& folders, const QString& filePath);

}  // namespace quorvex
