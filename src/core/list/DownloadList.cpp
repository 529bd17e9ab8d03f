/*
 * Keeps the items in row order beside two indexes: a serial per row, rising from the top, and a
 * hash from key to serial. Whatever adds, drops or reorders items has to update all three
 * together, because a lookup goes from key to serial and then searches the serials for the row.
 * Tallies of checked and selected items are adjusted along with the flags, and the focused index
 * follows its item. Insertions, removals and sorts are bracketed by begin and end calls to the
 * observer, while edits in place and moves are told afterwards as changed rows. Callers pass
 * 1-based indexes; rows inside and towards the observer are 0-based.
 */
#include "core/list/DownloadList.h"

#include <algorithm>
#include <numeric>

namespace quorvex {

int DownloadList::add(const QString& key, const QString& linkName, const QString& url, const QString& fileType)
{
    if (keys_.contains(key))
        return 0;
    const int row = count();
    if (observer_)
        observer_->beginInsert(row, row);
    DownloadItem item;
    item.key = key;
    item.linkName = linkName;
    item.subItems[0] = url;
    item.subItems[1] = fileType;
    items_.push_back(std::move(item));
    serials_.push_back(nextSerial_);
    // The hash takes the same number just pushed for the row, and only then does the counter move
    // on; the two must agree for indexOf to find the row.
    keys_.insert(key, nextSerial_++);
    if (observer_)
        observer_->endInsert();
    return row + 1;
}

int DownloadList::addMany(const std::vector<NewItem>& newItems, bool checked)
{
    // The keys are settled first, so the items are made in place once the view has been told.
    std::vector<const NewItem*> accepted;
    accepted.reserve(newItems.size());
    makeRoom(newItems.size());
    // A key that occurs twice within newItems is taken by its first entry, since that one is in
    // the hash by the time the second is tested. The pointers kept refer into the caller's vector,
    // which stays untouched during the call.
    for (const NewItem& n : newItems) {
        const qsizetype before = keys_.size();
        quint64& serial = keys_[n.key];  // one lookup both tests and takes the key
        // The hash grows only when the key was new. For a known key the reference is to its
        // existing serial, which must not be overwritten.
        if (keys_.size() != before) {
            serial = nextSerial_++;
            accepted.push_back(&n);
            serials_.push_back(serial);
        }
    }
    if (accepted.empty())
        return 0;
    // The serials are already longer than the items here, but count() reads the items, so this is
    // still the first new row.
    const int first = count();
    if (observer_)
        observer_->beginInsert(first, first + int(accepted.size()) - 1);
    for (const NewItem* n : accepted) {
        DownloadItem& item = items_.emplace_back();
        item.key = n->key;
        item.linkName = n->linkName;
        item.subItems[0] = n->url;
        item.subItems[1] = n->fileType;
        item.checked = checked;
    }
    if (checked)
        checked_ += int(accepted.size());
    if (observer_)
        observer_->endInsert();
    return int(accepted.size());
}

void DownloadList::reserve(int more)
{
    makeRoom(size_t(more));
}

void DownloadList::makeRoom(size_t more)
{
    // Grown by doubling at least, so many small additions cost as much as one large one.
    const size_t needed = items_.size() + more;
    if (items_.capacity() < needed) {
        // With capacity 100 and 101 items needed, room is made for 200. The serials are then given
        // at least the same room, as both vectors grow in step.
        items_.reserve(std::max(needed, 2 * items_.capacity()));
        serials_.reserve(items_.capacity());
    }
    // QHash::reserve rebuilds the whole table even when it is large enough already.
    const qsizetype neededKeys = keys_.size() + qsizetype(more);
    if (keys_.capacity() < neededKeys)
        keys_.reserve(std::max(neededKeys, 2 * keys_.capacity()));
}

void DownloadList::remove(int index)
{
    const int row = index - 1;
    if (observer_)
        observer_->beginRemove(row, row);
    // A reference into the vector: the tallies and the key must be dealt with before the erase
    // below shifts the following items down.
    const DownloadItem& gone = items_[size_t(row)];
    checked_ -= gone.checked;
    selected_ -= gone.selected;
    keys_.remove(gone.key);
    items_.erase(items_.begin() + row);
    serials_.erase(serials_.begin() + row);
    // The focus is lost with its item, or slides up one when a row above it went. The serials left
    // behind have a gap but still rise, so lookups keep working.
    if (current_ == index)
        current_ = 0;
    else if (current_ > index)
        --current_;
    if (observer_)
        observer_->endRemove();
}

void DownloadList::move(int from, int to)
{
    if (from == to)
        return;
    const int low = std::min(from, to) - 1;
    const int high = std::max(from, to) - 1;
    const auto first = items_.begin() + low;
    const auto last = items_.begin() + high + 1;
    // Moving 2 to 4 rotates rows 1 to 3 left by one: B C D becomes C D B. Moving 4 to 2 rotates
    // right: D B C.
    if (from < to)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    // The rows between keep their serials, still rising; the items now on them take theirs.
    for (int row = low; row <= high; ++row)
        keys_[items_[size_t(row)].key] = serials_[size_t(row)];
    // The focus stays with its item, not its row. After a move from 2 to 4, focus on 2 becomes 4,
    // and focus on 3 or 4 drops by one.
    if (current_ == from)
        setCurrentIndex(to);
    else if (current_ > low && current_ <= high + 1)
        setCurrentIndex(current_ + (from < to ? -1 : 1));
    changed(low, high, ListObserver::Text | ListObserver::Check | ListObserver::Selection);
}

int DownloadList::removeIf(const std::function<bool(const DownloadItem&)>& predicate)
{
    // What goes is settled first, as the view must hear of the change before items move; the rest
    // then close up in place, without a second list.
    std::vector<char> goes(items_.size());
    size_t removed = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The predicate runs exactly once per item, from the top down, so it may carry state from
        // one item to the next, as removeDuplicates does with its groups.
        goes[i] = predicate(items_[i]);
        removed += goes[i];
    }
    if (removed == 0)
        return 0;
    if (observer_)
        observer_->beginReset();
    size_t kept = 0;
    int newCurrent = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (goes[i]) {
            checked_ -= items_[i].checked;
            selected_ -= items_[i].selected;
            keys_.remove(items_[i].key);
            continue;
        }
        // kept is the number of survivors above this one, hence its new 0-based row. If the
        // focused item goes, newCurrent stays 0.
        if (current_ == int(i) + 1)
            newCurrent = int(kept) + 1;
        if (kept != i) {
            items_[kept] = std::move(items_[i]);
            serials_[kept] = serials_[i];
        }
        ++kept;
    }
    items_.erase(items_.begin() + qsizetype(kept), items_.end());
    serials_.erase(serials_.begin() + qsizetype(kept), serials_.end());
    current_ = newCurrent;
    if (observer_)
        observer_->endReset();
    return int(removed);
}

void DownloadList::clear()
{
    if (observer_)
        observer_->beginReset();
    // nextSerial_ runs on from where it was: only the order of serials matters, not where they
    // start.
    items_.clear();
    serials_.clear();
    keys_.clear();
    checked_ = selected_ = 0;
    current_ = 0;
    if (observer_)
        observer_->endReset();
}

void DownloadList::changed(int first, int last, int changes)
{
    // An empty range is dropped here, so callers may pass 0 and -1 for an empty list, or their
    // untouched starting values when no row was changed.
    if (observer_ && first <= last)
        observer_->itemsChanged(first, last, changes);
}

void DownloadList::setLinkName(int index, const QString& text)
{
    items_[size_t(index - 1)].linkName = text;
    if (observer_)
        observer_->cellChanged(index - 1, 0);
}

void DownloadList::setSubItem(int index, int subItem, const QString& text)
{
    // Sub-items count from 1 and the array from 0. The observer gets subItem unshifted, since its
    // column 0 is the link name.
    items_[size_t(index - 1)].subItems[subItem - 1] = text;
    if (observer_)
        observer_->cellChanged(index - 1, subItem);
}

void DownloadList::setChecked(int index, bool on)
{
    DownloadItem& item = items_[size_t(index - 1)];
    // Without this return, setting the same state twice would count the item twice.
    if (item.checked == on)
        return;
    item.checked = on;
    checked_ += on ? 1 : -1;
    changed(index - 1, index - 1, ListObserver::Check);
}

void DownloadList::setSelected(int index, bool on)
{
    DownloadItem& item = items_[size_t(index - 1)];
    if (item.selected == on)
        return;
    item.selected = on;
    selected_ += on ? 1 : -1;
    changed(index - 1, index - 1, ListObserver::Selection);
}

void DownloadList::setSelectedRange(int first, int last, bool on)
{
    for (int row = first - 1; row < last; ++row) {
        bool& selected = items_[size_t(row)].selected;
        // Adds 1, 0 or -1, so items already in the wanted state leave the tally alone.
        selected_ += int(on) - int(selected);
        selected = on;
    }
    changed(first - 1, last - 1, ListObserver::Selection);
}

int DownloadList::editItems(int changes, const std::function<bool(DownloadItem&)>& edit)
{
    // Starts as an empty range. Edits on rows 2 and 7 are told as 2 to 7, including untouched rows
    // between, while the return value is 2.
    int first = count();
    int last = -1;
    int edited = 0;
    for (int row = 0; row < count(); ++row) {
        if (!edit(items_[size_t(row)]))
            continue;
        ++edited;
        first = std::min(first, row);
        last = row;
    }
    recount();  // an edit may check or select what it changed
    changed(first, last, changes);
    return edited;
}

void DownloadList::setCurrentIndex(int index)
{
    if (current_ == index)
        return;
    current_ = index;
    if (observer_)
        observer_->currentChanged(index - 1);
}

void DownloadList::makeVisible(int index)
{
    if (observer_)
        observer_->ensureVisible(index - 1);
}

int DownloadList::indexOf(const QString& key) const
{
    const auto found = keys_.constFind(key);
    if (found == keys_.cend())
        return 0;
    // The serial is known to be present, so the lower bound is its exact row: among serials 0, 3,
    // 4, serial 3 sits at row 1, index 2. The comparison counts each item looked at.
    const auto at = std::lower_bound(serials_.begin(), serials_.end(), *found, [this](quint64 a, quint64 b) {
        ++lookedAt_;
        return a < b;
    });
    return int(at - serials_.begin()) + 1;
}

DownloadList::Counts DownloadList::counts() const
{
    return {count(), checked_, selected_};
}

void DownloadList::recount()
{
    checked_ = selected_ = 0;
    for (const DownloadItem& item : items_) {
        checked_ += item.checked;
        selected_ += item.selected;
    }
}

void DownloadList::setAllChecks(bool on)
{
    for (DownloadItem& item : items_)
        item.checked = on;
    checked_ = on ? count() : 0;
    changed(0, count() - 1, ListObserver::Check);
}

void DownloadList::setSelectedChecks(bool on)
{
    int first = count();
    int last = -1;
    for (int row = 0; row < count(); ++row) {
        DownloadItem& item = items_[size_t(row)];
        if (!item.selected)
            continue;
        checked_ += int(on) - int(item.checked);
        item.checked = on;
        first = std::min(first, row);
        last = row;
    }
    changed(first, last, ListObserver::Check);
}

void DownloadList::clearColumn(int subItem)
{
    // The column is filled with a single blank, not an empty text.
    for (DownloadItem& item : items_)
        item.subItems[subItem - 1] = QStringLiteral(" ");
    changed(0, count() - 1, ListObserver::Text);
}

void DownloadList::headerClicked(int column)
{
    // The header's column is 1-based, the stored one 0-based: a first click on header 3 sorts
    // column 2 ascending, a second one flips direction 0 to 1.
    if (column - 1 == sortColumn_)
        sortBy(sortColumn_, (sortDirection_ + 1) % 2);
    else
        sortBy(column - 1, 0);
}

void DownloadList::sortBy(int column, int direction)
{
    sortColumn_ = column;
    sortDirection_ = direction;
    // Folding once per item keeps the comparisons to plain code-unit compares.
    std::vector<QString> folded;
    folded.reserve(items_.size());
    for (const DownloadItem& item : items_)
        folded.push_back(item.columnText(column).toCaseFolded());
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the operands instead of reversing the result, so items with equal text keep
    // their present order in both directions.
    if (direction == 0)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return folded[size_t(a)] < folded[size_t(b)]; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return folded[size_t(b)] < folded[size_t(a)]; });

    int newCurrent = 0;
    // order[to] is the old row of the item that ends up at row to. This must be read before the
    // cycles below overwrite order.
    for (size_t to = 0; to < order.size(); ++to) {
        if (order[to] + 1 == current_)
            newCurrent = int(to) + 1;
    }
    if (observer_)
        observer_->beginReset();
    // Each cycle of the new order is moved round once, in place: no second list is made.
    for (size_t start = 0; start < order.size(); ++start) {
        if (size_t(order[start]) == start)
            continue;
        // For order 2, 0, 1 and items A B C: A is held, C goes to row 0, B to row 2, and A fills
        // row 1, giving C A B. Each settled row is marked by order[to] = to, so the outer loop
        // skips it later.
        DownloadItem held = std::move(items_[start]);
        size_t to = start;
        while (size_t(order[to]) != start) {
            const size_t from = size_t(order[to]);
            items_[to] = std::move(items_[from]);
            order[to] = int(to);
            to = from;
        }
        items_[to] = std::move(held);
        order[to] = int(to);
    }
    // The items moved but the serials did not, so both indexes are rebuilt; the next serial then
    // lies above all of those in use.
    for (size_t i = 0; i < items_.size(); ++i) {
        serials_[i] = i;
        keys_[items_[i].key] = i;
    }
    nextSerial_ = items_.size();
    current_ = newCurrent;
    if (observer_)
        observer_->endReset();
}

}  // namespace quorvex
