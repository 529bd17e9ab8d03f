#pragma once

#include <QString>

#include <optional>

namespace quorvex {

class DownloadList;

enum class ItemProperty { Selected, Unselected, Checked, Unchecked };

// Removes every item that has the property, as one change of the list; the others keep their order.
int removeByProperty(DownloadList& list, ItemProperty property);

// Sorts the list by link name against its current direction (the flipped direction and the name
// column stay its sort settings), then removes duplicates: among neighbours whose names are equal
// without blanks around them and without case, every item whose URL, taken the same way, came
// earlier is removed. A list of fewer than two items is left alone. Returns how many were removed.
int removeDuplicates(DownloadList& list);

// The limit typed into the name-length box: blanks around it removed, rounded, held within
// -32768..32767; nullopt when the text is empty or not a number.
std::optional<int> nameLengthLimit(const QString& text);

// Removes the items whose link name has at most (or at least) limit characters, a Chinese
// character counting one.
int removeByNameLength(DownloadList& list, int limit, bool atMost);

}  // namespace quorvex
