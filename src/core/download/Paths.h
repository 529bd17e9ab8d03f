#pragma once

#include <QString>

namespace quorvex {

// The last component of a "/" path without its extension; empty when the path ends with "/" or has none.
QString getFileTitle(const QString& path);
// The last component of a URL or path; empty for mailto: addresses.
QString getFileNameFromPath(const QString& path);
// A name the file system accepts: forbidden characters and outer dots removed, at most 250 bytes.
QString cleanFileName(const QString& name);
// True when a file (not a folder) matches the path; "*" and "?" in the last component are wildcards.
bool fileExists(const QString& path);
// A folder path as the program keeps it: ending with "/".
QString withSlash(QString folder);
// Creates every missing folder along a "/" path, cleaning each component; returns the resulting
// path, or the empty text when the final folder does not exist afterwards.
QString makeFolderTree(const QString& path);
// The folder the folder dialog opens on for a start path: the parent of a folder path ("/a/b/" gives
// "/a/"), the root "/" for a blank start or a folder that does not exist.
QString browseStartFolder(const QString& startPath);

}  // namespace quorvex
