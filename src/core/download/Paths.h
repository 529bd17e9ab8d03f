#pragma once

#include <QString>

namespace quorvex {

// The last component of a "/" path without its extension; empty when the path ends with "/" or has none.
QString getFileTitle(const QString& path);
// The last component of a URL or path; empty for mailto: addresses.
QString getFileNameFromPath(const QString& path);
// A portable file name: the characters other systems forbid and invisible characters (see
// isInvisibleCharacter) removed, no dot at either end, at most 250 bytes.
QString cleanFileName(const QString& name);
// A file name a server gave, cleaned as cleanFileName does after keeping only its last component of
// "/" and "\", and cut to at most maxServerNameBytes with its extension kept where that is at most
// maxServerExtensionBytes; empty when nothing usable is left.
inline constexpr qsizetype maxServerNameBytes = 255;
inline constexpr qsizetype maxServerExtensionBytes = 127;
QString cleanServerFileName(const QString& name);
// The longest start of name, in whole characters, that takes at most limit bytes of the file-name
// encoding.
QString cutToBytes(const QString& name, qsizetype limit);
// True when a file (not a folder) matches the path; "*" and "?" in the last component are wildcards.
bool fileExists(const QString& path);
// A folder path as the program keeps it: ending with "/".
QString withSlash(QString folder);
// Creates every missing folder along a "/" path, named as given; returns the path, or the empty text
// when the file system refuses it.
QString makeFolderTree(const QString& path);
// Opens folder, which lies below base, one level at a time: each level is made where it is missing and
// opened below a descriptor of the one above, never through a link, so that a link another user planted
// in a shared folder leads nowhere. base itself is opened as named. A descriptor of folder for the *at
// calls, which the caller closes; -1 with errno set when a level is a link, not a folder, or cannot be
// made, or when folder does not lie below base.
int openTreeFolder(const QString& base, const QString& folder);
// The folder the folder dialog opens on for a start path: the parent of a folder path ("/a/b/" gives
// "/a/"), the root "/" for a blank start or a folder that does not exist.
QString browseStartFolder(const QString& startPath);

}  // namespace quorvex
