#include "core/list/Cleaning.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorvex {

namespace {
QString normalised(const QString& text)
{
    return trimBlanks(text).toLower();
}
}  // namespace

int removeByProperty(DownloadList& list, ItemProperty property)
{
    return list.removeIf([property](const DownloadItem& item) {
        switch (property) {
        case ItemProperty::Selected:
            return item.selected;
        case ItemProperty::Unselected:
            return !item.selected;
        case ItemProperty::Checked:
            return item.checked;
        case ItemProperty::Unchecked:
            break;
        }
        return !item.checked;
    });
}

int removeDuplicates(DownloadList& list)
{
    if (list.count() < 2)
        return 0;
    list.sortBy(0, (list.sortDirection() + 1) % 2);
    // A run of equal names is one group; within it the first item of each URL stays. One set of URLs
    // per group keeps this linear where comparing each item with every earlier one was quadratic.
    QString groupName;
    QSet<QString> groupUrls;
    bool started = false;
    return list.removeIf([&](const DownloadItem& item) {
        QString name = normalised(item.linkName);
        if (!started || name != groupName) {
            started = true;
            groupName = std::move(name);
            groupUrls.clear();
        }
        const qsizetype before = groupUrls.size();
        groupUrls.insert(normalised(item.url()));
        return groupUrls.size() == before;  // the URL came earlier in the group
    });
}

std::optional<int> nameLengthLimit(const QString& text)
{
    const QString s = trimBlanks(text);
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (s.isEmpty() || !ok || std::isnan(value))
        return std::nullopt;
    return int(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

int removeByNameLength(DownloadList& list, int limit, bool atMost)
{
    return list.removeIf([&](const DownloadItem& item) {
        const qsizetype length = item.linkName.size();
        return atMost ? length <= limit : length >= limit;
    });
}

}  // namespace quorvex
