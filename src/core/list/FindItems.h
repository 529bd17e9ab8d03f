#pragma once

#include <QString>

namespace quorvex {

class DownloadList;

enum class FindTarget { LinkName, Url };
enum class FindMatch { Exact, Partial };  // exact: equal without case; partial: contained, without case
enum class FindShow { First, All };

// Selects the matching items, the topmost only or all of them, and takes every other item's
// selection away; the topmost found becomes the focused item. Returns its index, 0 when nothing
// matched (the selection is cleared then). An empty text or list changes nothing and returns 0.
int findItems(DownloadList& list, const QString& text, FindTarget target, FindMatch match, FindShow show);

}  // namespace quorvex
