#pragma once

#include "core/list/DownloadList.h"

#include <QStringList>

namespace quorvex::test {

// The texts of one column of the list (0 the link name), of every item or of those keep holds for.
inline QStringList columnTexts(const DownloadList& list, int column, bool (*keep)(const DownloadItem&) = nullptr)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i) {
        if (!keep || keep(list.item(i)))
            out << list.item(i).columnText(column);
    }
    return out;
}

inline bool isChecked(const DownloadItem& item)
{
    return item.checked;
}

inline bool isSelected(const DownloadItem& item)
{
    return item.selected;
}

}  // namespace quorvex::test
