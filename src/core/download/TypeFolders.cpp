/*
 * Sorts downloads into folders by file extension, with one list of extensions for each kind of
 * file. A kind's settings key is also its folder name, so reading, writing and lookup all meet on
 * that name. defaults() and read() build the kinds in the order of the key table, and folderFor()
 * takes the first kind that lists the extension, so that order decides when two lists share one.
 */
#include "core/download/TypeFolders.h"

#include "core/download/Targets.h"
#include "core/settings/Settings.h"

#include <QRegularExpression>
#include <QSet>

namespace quorvex {

namespace {
// The kinds in their order: each key is named as its folder and comes with its list.
const SettingKey* const kindKeys[] = {&keys::typeArchives,  &keys::typeVideos,   &keys::typeMusic,
                                      &keys::typeDocuments, &keys::typePrograms, &keys::typePictures};
}  // namespace

QStringList extensionList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;，；、]+"));
    QStringList list;
    QSet<QString> seen;
    for (QString extension : text.split(separators, Qt::SkipEmptyParts)) {
        while (extension.startsWith(QLatin1Char('.')))
            extension.remove(0, 1);
        extension = extension.toLower();
        // An inner dot or a wildcard fails this pattern, so "tar.gz" and "*.zip" are dropped
        // whole, while "..ZIP" has already become "zip".
        static const QRegularExpression usable(QStringLiteral("^[\\w\\-+~]{1,16}$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        if (usable.match(extension).hasMatch() && !seen.contains(extension)) {
            seen.insert(extension);
            list << extension;
        }
    }
    return list;
}

TypeFolders TypeFolders::defaults()
{
    TypeFolders types;
    for (const auto& k : kindKeys)
        types.kinds.push_back({QString::fromUtf8(k->key), extensionList(QString::fromUtf8(k->defaultValue))});
    return types;
}

TypeFolders TypeFolders::read()
{
    TypeFolders types;
    types.on = settings::flag(keys::foldersByType);
    for (const auto& k : kindKeys)
        types.kinds.push_back({QString::fromUtf8(k->key), extensionList(settings::read(*k))});
    return types;
}

void TypeFolders::write() const
{
    settings::writeFlag(keys::foldersByType, on);
    for (const auto& k : kindKeys) {
        for (const Kind& kind : kinds) {
            // Matched by folder name, not by position: a kind missing from kinds leaves its stored
            // list as it was.
            if (kind.folder == QString::fromUtf8(k->key))
                settings::write(*k, kind.extensions.join(QLatin1Char(' ')));
        }
    }
}

QString TypeFolders::folderFor(const QString& extension) const
{
    if (!on)
        return {};
    // Brought to the form extensionList() stores, since contains() compares case too.
    QString wanted = extension.trimmed().toLower();
    while (wanted.startsWith(QLatin1Char('.')))
        wanted.remove(0, 1);
    if (!wanted.isEmpty()) {
        for (const Kind& kind : kinds) {
            if (kind.extensions.contains(wanted))
                return kind.folder + QLatin1Char('/');
        }
    }
    return otherKindFolder + QLatin1Char('/');
}

QString targetFolder(const QString& saveFolder, const QString& url, const QString& extension, bool tree,
                     const TypeFolders& types)
{
    // Nothing is put between the parts, so saveFolder must bring its own trailing slash; with the
    // switch off the kind's part is empty.
    const QString kind = saveFolder + types.folderFor(extension);
    return tree ? treeFolder(kind, url) : kind;
}

}  // namespace quorvex
