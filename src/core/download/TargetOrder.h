#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace quorvex {

// The items of a run settle their targets in the order they started, which is the list's, so a
// run of many items at once names its files as a run of one at a time does. An item may take its
// target once no item before it that could take the same name is still on its way: one that shares
// a family with it in the same folder (targetFamilies), or one whose name is not known until its
// answer came.
class TargetOrder {
public:
    using Then = std::function<void()>;

    // A new item, numbered after every item before it, in its folder (targetFolderKey) with the
    // families of its name (targetFamilies), none while its name waits for the answer.
    int enter(const QString& folder, const QStringList& families);
    // The item's name is known now, or has changed; the items that waited for it are returned, to
    // look again.
    std::vector<Then> describe(int item, const QStringList& families);
    // The earliest item before this one that could take its name and has not left; 0 when none.
    int blocker(int item) const;
    // then is returned when blocker leaves or describes itself.
    void waitFor(int blocker, Then then);
    // The item is through (placed, skipped, failed or dropped); the items that waited for it are returned.
    std::vector<Then> leave(int item);
    // A new run numbers afresh.
    void clear();

private:
    struct Entry {
        QString folder;
        QStringList families;
    };
    struct Folder {
        std::map<QString, std::set<int>> families;  // the items of each known family
        std::set<int> unnamed;                      // the items whose name waits for the answer
    };
    void index(int item, const Entry& entry, bool on);
    std::vector<Then> wakeWaitersOf(int item);

    int last_ = 0;
    std::map<int, Entry> items_;
    std::map<QString, Folder> folders_;
    std::map<int, std::vector<Then>> waiting_;  // by the item waited for
};

}  // namespace quorvex
