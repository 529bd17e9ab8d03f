#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvex {

// "按类型分文件夹": each file goes into a folder named for its kind below the save folder; its
// extension decides, in the order of the kinds, and what no list names goes into "其他".
struct TypeFolders {
    struct Kind {
        QString folder;         // "压缩包", "视频", …
        QStringList extensions;  // lower case, without the dot
    };
    bool on = false;
    std::vector<Kind> kinds;

    // The kinds with the lists the program comes with, off.
    static TypeFolders defaults();
    // From the settings: the switch and each kind's list.
    static TypeFolders read();
    void write() const;

    // The folder ("视频/") for a file of the extension (any case, with or without its dot); "其他/"
    // for one no list names or none at all; "" when off.
    QString folderFor(const QString& extension) const;
};

inline const QString otherKindFolder = QStringLiteral("其他");

// A list as the user types it: extensions separated by blanks, commas or semicolons, each lower
// case, without its dot, once, and only those that can be part of a file name.
QStringList extensionList(const QString& text);

// The folder a target goes into: the save folder, then its kind's folder, then, with the tree on,
// the address's host and path (treeFolder).
QString targetFolder(const QString& saveFolder, const QString& url, const QString& extension, bool tree,
                     const TypeFolders& types);

}  // namespace quorvex
