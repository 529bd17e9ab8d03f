#include "core/list/KeptShares.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

namespace quorvex {

void paintKeptShares(DownloadList& list, const std::function<std::optional<int>(const QString& url)>& shareOf,
                     int first)
{
    for (int i = first; i <= list.count(); ++i) {
        if (const std::optional<int> share = shareOf(list.item(i).url()))
            list.setSubItem(i, SizeColumn, itemtexts::sizeKept.arg(*share));
    }
}

}  // namespace quorvex
