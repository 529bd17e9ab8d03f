/*
 * Rewrites link names, URLs and file types of list items. The bulk edits run through editItems on
 * checked items and answer false for each item they leave alone, while repairUrl addresses one
 * item by its 1-based index. Keys keep the value they were added with, even when the URL changes.
 */
#include "core/list/ItemEdits.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

namespace quorvex {

int trimLinkNames(DownloadList& list, const QString& marker, bool keepFront)
{
    if (marker.isEmpty())
        return 0;
    return list.editItems(ListObserver::Text, [&](DownloadItem& item) {
        if (!item.checked)
            return false;
        const qsizetype at = item.linkName.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        // With the marker "-", the name "a - b" becomes "a" when keepFront is set and "b"
        // otherwise.
        const QString part = trimBlanks(keepFront ? item.linkName.left(at) : item.linkName.mid(at + marker.size()));
        if (part.isEmpty())
            return false;
        item.linkName = part;
        return true;
    });
}

bool repairUrl(DownloadList& list, int index, const QString& url)
{
    const QString s = trimBlanks(url);
    if (s.isEmpty())
        return false;
    list.setSubItem(index, UrlColumn, s);
    list.setSubItem(index, FileTypeColumn, urlFileType(s));
    return true;
}

int replaceInCheckedUrls(DownloadList& list, const QString& find, const QString& replacement)
{
    if (find.isEmpty())
        return 0;
    return list.editItems(ListObserver::Text, [&](DownloadItem& item) {
        if (!item.checked || !item.url().contains(find, Qt::CaseInsensitive))
            return false;
        item.subItems[UrlColumn - 1].replace(find, replacement, Qt::CaseInsensitive);
        return true;
    });
}

int setCheckedFileTypes(DownloadList& list, const QString& type)
{
    int checked = 0;
    list.editItems(ListObserver::Text, [&](DownloadItem& item) {
        if (!item.checked)
            return false;
        // Counted before the comparison, so items that already have the type are in the result,
        // though editItems hears of no change for them.
        ++checked;
        if (item.fileType() == type)
            return false;
        item.subItems[FileTypeColumn - 1] = type;
        return true;
    });
    return checked;
}

}  // namespace quorvex
