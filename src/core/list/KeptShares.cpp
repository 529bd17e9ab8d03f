/*
 * Writes how much of an unfinished file is kept into the size column. The bulk pass uses the
 * single-item writer only where shareOf knows a share, so it blanks nothing.
 */
#include "core/list/KeptShares.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

namespace quorvex {

void paintKeptShare(DownloadList& list, int index, std::optional<int> share)
{
    // A share of 0 is written too: the optional is tested, not its number.
    if (share)
        list.setSubItem(index, SizeColumn, itemtexts::sizeKept.arg(*share));
    else if (itemtexts::isSizeKept(list.item(index).size()))
        list.setSubItem(index, SizeColumn, itemtexts::blank);
}

void paintKeptShares(DownloadList& list, const std::function<std::optional<int>(const QString& url)>& shareOf,
                     int first)
{
    for (int i = first; i <= list.count(); ++i) {
        if (const std::optional<int> share = shareOf(list.item(i).url()))
            paintKeptShare(list, i, share);
    }
}

}  // namespace quorvex
