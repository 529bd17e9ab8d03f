#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace quorvex {

// Sub-items are addressed by number, as every caller of the list does.
enum SubItem { UrlColumn = 1, FileTypeColumn = 2, StateColumn = 3, SizeColumn = 4 };
constexpr int columnCount = 5;  // link name + four sub-items

struct DownloadItem {
    QString linkName;
    QString subItems[4];  // URL, file type, download state, file size
    QString key;
    bool checked = false;
    bool selected = false;

    const QString& url() const { return subItems[0]; }
    const QString& fileType() const { return subItems[1]; }
    const QString& state() const { return subItems[2]; }
    const QString& size() const { return subItems[3]; }
    // column 0 is the link name, 1-4 the sub-items
    const QString& columnText(int column) const { return column == 0 ? linkName : subItems[column - 1]; }
};

// What a view of the list needs to hear. Rows are 0-based here, as views count them.
class ListObserver {
public:
    enum Change { Text = 1, Check = 2, Selection = 4 };
    virtual ~ListObserver() = default;
    virtual void beginInsert(int first, int last) = 0;
    virtual void endInsert() = 0;
    virtual void beginRemove(int first, int last) = 0;
    virtual void endRemove() = 0;
    virtual void beginReset() = 0;
    virtual void endReset() = 0;
    virtual void itemsChanged(int first, int last, int changes) = 0;
    // The text of one column of one item changed: a view need redraw that cell alone.
    virtual void cellChanged(int row, int /*column*/) { itemsChanged(row, row, Text); }
    virtual void ensureVisible(int row) = 0;
    // The focused item moved; -1 when there is none.
    virtual void currentChanged(int /*row*/) {}
};

struct NewItem {
    QString key;
    QString linkName;
    QString url;
    QString fileType;
};

// The download list: items addressed by a 1-based index, unique keys tested in O(1), an item found
// by its key in O(log n) and the counts kept as the items change.
class DownloadList {
public:
    struct Counts {
        int total = 0;
        int checked = 0;
        int selected = 0;
    };

    void setObserver(ListObserver* observer) { observer_ = observer; }

    int count() const { return int(items_.size()); }
    const DownloadItem& item(int index) const { return items_[size_t(index - 1)]; }
    bool containsKey(const QString& key) const { return keys_.contains(key); }
    // Index of the item with this key, 0 when there is none.
    int indexOf(const QString& key) const;
    // How many items the lookups by key have looked at so far: what finding items costs a run.
    qint64 itemsLookedAt() const { return lookedAt_; }

    // Returns the new item's index, or 0 when the key is already in the list.
    int add(const QString& key, const QString& linkName, const QString& url = {}, const QString& fileType = {});
    // Appends in one step for the view, checked or not; items whose key exists are skipped. Returns how
    // many were added.
    int addMany(const std::vector<NewItem>& items, bool checked = false);
    // Makes room for this many more items at once, so a long addition never moves or rehashes what
    // it has added so far.
    void reserve(int more);
    void remove(int index);
    // Moves the item at index from to index to; the items between close up. The view hears of the
    // rows between as changed.
    void move(int from, int to);
    // Removes every item the predicate holds for, in one pass.
    int removeIf(const std::function<bool(const DownloadItem&)>& predicate);
    void clear();

    void setLinkName(int index, const QString& text);
    void setSubItem(int index, int subItem, const QString& text);
    void setChecked(int index, bool on);
    void setSelected(int index, bool on);
    // Selects or deselects the items first..last with one notification.
    void setSelectedRange(int first, int last, bool on);
    // Edits the items in place from top to bottom and tells the view once about the rows edited:
    // edit returns true when it changed its item (changes names what), and never touches the key.
    // Returns how many items changed.
    int editItems(int changes, const std::function<bool(DownloadItem&)>& edit);
    void makeVisible(int index);

    // The focused item, 0 when there is none.
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // The focused item when it is also highlighted: the one a command on "the selected item" acts on.
    int selectedItem() const { return current_ > 0 && item(current_).selected ? current_ : 0; }

    Counts counts() const;
    void setAllChecks(bool on);
    void setSelectedChecks(bool on);
    void clearColumn(int subItem);

    int sortColumn() const { return sortColumn_; }
    int sortDirection() const { return sortDirection_; }
    // A click on the header of 1-based column c: the same column flips the direction, another one
    // sorts ascending. The order made stays; later items go to the end.
    void headerClicked(int column);
    // Sorts by the 0-based column in the direction given; both become the list's sort settings.
    void sortBy(int column, int direction);

private:
    void changed(int first, int last, int changes);
    void makeRoom(size_t more);
    void recount();

    std::vector<DownloadItem> items_;
    // Each item's number in the order of the list: rising from the top, so an item is found by
    // its key without a scan, whatever was removed above it. A sort numbers the items afresh.
    std::vector<quint64> serials_;
    QHash<QString, quint64> keys_;  // key -> serial
    quint64 nextSerial_ = 0;
    mutable qint64 lookedAt_ = 0;
    int checked_ = 0;
    int selected_ = 0;
    ListObserver* observer_ = nullptr;
    int current_ = 0;
    int sortColumn_ = 0;
    int sortDirection_ = 0;  // 0 ascending, 1 descending
};

}  // namespace quorvex
