#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorvex {

class DownloadList;

// Writes "已下载 N%" into the item's size column for a share kept of its file; with none, a column
// that told of a kept share that is gone now (the file came whole) is blanked.
void paintKeptShare(DownloadList& list, int index, std::optional<int> share);
// Writes "已下载 N%" into the size column of every item from first on whose address shareOf knows a
// kept share of.
void paintKeptShares(DownloadList& list, const std::function<std::optional<int>(const QString& url)>& shareOf,
                     int first = 1);

}  // namespace quorvex
