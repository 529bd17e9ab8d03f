/*
 * Moves the list's selection to the items whose link name or URL matches a text, in one
 * top-to-bottom pass, then puts the focus on the topmost match.
 */
#include "core/list/FindItems.h"

#include "core/list/DownloadList.h"

namespace quorvex {

int findItems(DownloadList& list, const QString& text, FindTarget target, FindMatch match, FindShow show)
{
    if (text.isEmpty() || list.count() == 0)
        return 0;
    const QString upper = text.toUpper();
    auto matches = [&](const DownloadItem& item) {
        const QString& s = target == FindTarget::LinkName ? item.linkName : item.url();
        return match == FindMatch::Partial ? s.contains(text, Qt::CaseInsensitive) : s.toUpper() == upper;
    };
    int index = 0;
    int found = 0;
    list.editItems(ListObserver::Selection, [&](DownloadItem& item) {
        ++index;
        // With First and matches at 2 and 5, found is already 2 when item 5 comes, so item 5 is
        // deselected.
        const bool on = (show == FindShow::All || found == 0) && matches(item);
        if (on && found == 0)
            found = index;
        if (item.selected == on)
            return false;
        item.selected = on;
        return true;
    });
    if (found)
        list.setCurrentIndex(found);
    return found;
}

}  // namespace quorvex
