#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex {

// Where a download goes and under which name, as the window's options say.
enum class NameSource { FileName, LinkName };        // "原文件名", "链接名称"
enum class ClashPolicy { Overwrite, Skip, Rename };  // "覆盖", "跳过", "重命名"

// ".htm", ".html", ".xml", ".asp", ".xbm", ".php", ".shtm", ".shtml", ".php3", ".jsp", in any case.
bool isWebPageExtension(const QString& extension);

// The extension from the file-type column, cleaned as a file name is (so it can neither move the
// target elsewhere nor act as a wildcard) and cut to 127 bytes, a leading "." added; ".htm" when
// nothing is left.
QString targetExtension(const QString& fileType);

// The target name without extension; "无标题" when nothing usable is left. A "\" in the address
// separates as "/" does.
QString targetName(NameSource source, const QString& url, const QString& linkName);

// False when an address names no file of its own, so that its file is better named after the
// server's answer: its path has no last segment ("http://h/", "http://h/d/?id=3"), the last segment
// is a script (".php", ".php3", ".asp", ".aspx", ".jsp", ".cgi", ".pl", in any case), or it has a
// query and no extension ("download?id=3"). Only web addresses: an FTP server gives no name.
bool urlNamesFile(const QString& url);

// A file name a server gave, cleaned (cleanServerFileName), as target name and extension (empty
// when it has none or one too long to keep); nullopt when nothing usable is left.
struct NameAndExtension {
    QString name, extension;
};
std::optional<NameAndExtension> serverTargetName(const QString& serverName);

// The folder below the save folder that repeats the address's host and path ("h/a/b/" for
// http://h/a/b/c.zip, "\" separating as "/" does); the save folder itself when the address has no
// path. Invisible characters are dropped, and "." and ".." levels, percent-encoded or not, so that no
// address reaches outside the save folder.
QString treeFolder(const QString& saveFolder, const QString& url);

// folder + name + extension, and folder + name + "[" + n with at least three digits + "]" + extension.
// A name is cut where the whole file name would pass the file system's 255 bytes.
QString targetPath(const QString& folder, const QString& name, const QString& extension);
QString numberedPath(const QString& folder, const QString& name, int n, const QString& extension);

// The folder of a target as the file system takes it ("a//b/" and "a/b/" are one), and the families
// of a name in it, which the names it may end under belong to: the name with its extension, whose
// numbered names the clash policy makes ("a[001].zip" of "a.zip"), and, for a name that is itself
// numbered, the name without that number ("a[001]" may be what an item named "a" became).
QString targetFolderKey(const QString& folder);
QStringList targetFamilies(const QString& name, const QString& extension);

}  // namespace quorvex
