#pragma once

#include <QString>

namespace quorvex {

class DownloadList;

// Adds a pasted address as one item named "粘贴网址", unchecked, its file type taken from the
// address. The whole text is one address (only blanks around it are removed); text without "://"
// adds nothing. Returns the new item's index, or 0 when nothing was added.
int pasteUrl(DownloadList& list, const QString& text);

}  // namespace quorvex
