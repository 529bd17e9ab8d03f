/*
 * Pairs pasted addresses with list items in one step and writes them in a second. The match
 * indexes the items by file name, by link name and by both, then goes through the lines in order;
 * each hit takes its item out of the indexes, so earlier lines narrow what later ones can find.
 * The updates carry 1-based positions, so the list must keep its order between the two calls.
 */
#include "core/list/NewAddresses.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace quorvex {

namespace {
QString fileNameOf(const QString& url)
{
    return QUrl(url).fileName(QUrl::FullyDecoded);
}

QString titleOf(const QString& fileName)
{
    // Only the last extension goes, and a leading dot starts none: "a.tar.gz" gives "a.tar", while
    // ".gz" stays whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

// The items not yet given an address, by what they may be found by.
class Candidates {
public:
    explicit Candidates(const DownloadList& list)
    {
        for (int i = 1; i <= list.count(); ++i) {
            const DownloadItem& item = list.item(i);
            const QString file = fileNameOf(item.url());
            names_.append({file, item.linkName});
            if (!file.isEmpty()) {
                byFile_[file].insert(i);
                byFileAndName_[{file, item.linkName}].insert(i);
            }
            byName_[item.linkName].insert(i);
        }
    }

    // The one item the address goes to, 0 when none or more than one answers.
    int find(const QString& file, const QString& name) const
    {
        // The link name alone is tried only when no item left has this file. A set emptied by take
        // counts as that: once the only "a.zip" is taken, a second "a.zip" line falls through to
        // the name.
        if (!file.isEmpty()) {
            const QSet<int> sameFile = byFile_.value(file);
            if (sameFile.size() == 1)
                return *sameFile.begin();
            if (sameFile.size() > 1)
                return only(byFileAndName_.value({file, name}));
        }
        return name.isEmpty() ? 0 : only(byName_.value(name));
    }

    void take(int index)
    {
        // Must remove under the same keys the constructor inserted, or a taken item could be found
        // again.
        const auto& [file, name] = names_[index - 1];
        if (!file.isEmpty()) {
            byFile_[file].remove(index);
            byFileAndName_[{file, name}].remove(index);
        }
        byName_[name].remove(index);
    }

private:
    static int only(const QSet<int>& items) { return items.size() == 1 ? *items.begin() : 0; }

    QList<std::pair<QString, QString>> names_;  // file name and link name of each item
    QHash<QString, QSet<int>> byFile_;
    QHash<std::pair<QString, QString>, QSet<int>> byFileAndName_;
    QHash<QString, QSet<int>> byName_;
};
}  // namespace

AddressMatch matchNewAddresses(const DownloadList& list, const QString& pasted)
{
    AddressMatch match;
    if (pasted.size() > maxPastedAddresses) {
        match.refused = QStringLiteral("粘贴的网址太多 too many addresses pasted");
        return match;
    }
    Candidates candidates(list);
    for (QStringView line : QStringView(pasted).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Without a tab the position is -1, for which left gives the whole line.
        const QString url = withInvisibleEncoded(trimBlanks(line.left(tab).toString()));
        const QString givenName = tab < 0 ? QString() : trimBlanks(line.mid(tab + 1).toString());
        const QString file = fileNameOf(url);
        const int index = url.contains(QLatin1String("://"))
                              ? candidates.find(file, givenName.isEmpty() ? titleOf(file) : givenName)
                              : 0;
        if (index == 0) {
            match.unmatched << line.toString();
            continue;
        }
        candidates.take(index);
        match.updates.push_back({index, url});
    }
    return match;
}

int giveNewAddresses(DownloadList& list, const std::vector<AddressUpdate>& updates)
{
    QHash<int, QString> byIndex;
    // Where two updates name the same item, the later one replaces the earlier.
    for (const AddressUpdate& update : updates)
        byIndex.insert(update.index, update.url);
    int index = 0;
    return list.editItems(ListObserver::Text, [&](DownloadItem& item) {
        // The position advances before any return, so skipped items are counted too; this relies
        // on the items arriving in list order from the first.
        const auto found = byIndex.constFind(++index);
        if (found == byIndex.constEnd() || item.url() == *found)
            return false;
        item.subItems[UrlColumn - 1] = *found;
        item.subItems[FileTypeColumn - 1] = urlFileType(*found);
        return true;
    });
}

}  // namespace quorvex
