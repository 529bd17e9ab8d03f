#pragma once

#include <QString>

namespace quorvex {

class DownloadList;

// Cuts the link name of every checked item at the first occurrence of the marker, found in any
// case, and keeps the part before it (keepFront) or after it, without blanks around it. Names
// without the marker, or whose kept part would be empty, stay. Returns how many names changed.
int trimLinkNames(DownloadList& list, const QString& marker, bool keepFront);

// Gives the item the URL, trimmed of blanks, and the file type of that URL (possibly empty).
// False, with nothing changed, when the trimmed text is empty.
bool repairUrl(DownloadList& list, int index, const QString& url);

// Replaces, in the URL of every checked item, each occurrence of find (in any case, left to right,
// not overlapping) by replacement; file types stay. An empty find changes nothing.
int replaceInCheckedUrls(DownloadList& list, const QString& find, const QString& replacement);

// Gives every checked item this file type, exactly as given. Returns how many items are checked.
int setCheckedFileTypes(DownloadList& list, const QString& type);

}  // namespace quorvex
