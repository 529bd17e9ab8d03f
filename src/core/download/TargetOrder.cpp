#include "core/download/TargetOrder.h"

namespace quorvex {

int TargetOrder::enter(const QString& folder, const QStringList& families)
{
    const int item = ++last_;
    const Entry& entry = items_[item] = {folder, families};
    index(item, entry, true);
    return item;
}

void TargetOrder::index(int item, const Entry& entry, bool on)
{
    Folder& f = folders_[entry.folder];
    if (entry.families.isEmpty())
        on ? void(f.unnamed.insert(item)) : void(f.unnamed.erase(item));
    for (const QString& family : entry.families) {
        std::set<int>& same = f.families[family];
        on ? void(same.insert(item)) : void(same.erase(item));
        if (same.empty())
            f.families.erase(family);
    }
    if (f.unnamed.empty() && f.families.empty())
        folders_.erase(entry.folder);
}

std::vector<TargetOrder::Then> TargetOrder::describe(int item, const QStringList& families)
{
    const auto found = items_.find(item);
    if (found == items_.end() || found->second.families == families)
        return {};
    index(item, found->second, false);
    found->second.families = families;
    index(item, found->second, true);
    return wakeWaitersOf(item);
}

int TargetOrder::blocker(int item) const
{
    const auto found = items_.find(item);
    if (found == items_.end())
        return 0;
    const auto folder = folders_.find(found->second.folder);
    if (folder == folders_.end())
        return 0;
    int earliest = 0;
    const auto consider = [&](const std::set<int>& items) {
        if (!items.empty() && *items.begin() < item && (earliest == 0 || *items.begin() < earliest))
            earliest = *items.begin();
    };
    consider(folder->second.unnamed);
    for (const QString& family : found->second.families) {
        const auto same = folder->second.families.find(family);
        if (same != folder->second.families.end())
            consider(same->second);
    }
    return earliest;
}

void TargetOrder::waitFor(int blocker, Then then)
{
    waiting_[blocker].push_back(std::move(then));
}

std::vector<TargetOrder::Then> TargetOrder::leave(int item)
{
    const auto found = items_.find(item);
    if (found == items_.end())
        return {};
    index(item, found->second, false);
    items_.erase(found);
    return wakeWaitersOf(item);
}

std::vector<TargetOrder::Then> TargetOrder::wakeWaitersOf(int item)
{
    const auto waiting = waiting_.find(item);
    if (waiting == waiting_.end())
        return {};
    std::vector<Then> woken = std::move(waiting->second);
    waiting_.erase(waiting);
    return woken;
}

void TargetOrder::clear()
{
    items_.clear();
    folders_.clear();
    waiting_.clear();
}

}  // namespace quorvex
