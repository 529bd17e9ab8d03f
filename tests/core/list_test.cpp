/*
 * Exercises DownloadList as an ordered set of items: unique keys, check and selection marks,
 * sorting, moving, removing, and what an observer is told. Items are numbered from 1, and 0 means
 * "none" or "refused", whereas observers receive rows counted from 0. The order, the key lookup,
 * the mark counts and the current item have to agree after a change, so most tests make a change
 * and then compare several of these. Two small helpers fill a list and read one column back.
 */
#include "core/list/DownloadList.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace quorvex;

namespace {
void addLinks(DownloadList& list, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString n = QString::fromUtf8(name);
        list.add(QStringLiteral("http://h/") + n + n, n, QStringLiteral("http://h/") + n);
    }
}

// The column number counts from 0 here (0 is the name, 4 the size), while headerClicked() takes
// the same columns counted from 1.
QStringList column(const DownloadList& list, int c)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i)
        out << list.item(i).columnText(c);
    return out;
}
}  // namespace

TEST(DownloadListTest, KeysRefuseDuplicatesOnly)
{
    DownloadList list;
    EXPECT_EQ(list.add(QStringLiteral("http://h/aA"), QStringLiteral("A"), QStringLiteral("http://h/a")), 1);
    EXPECT_EQ(list.add(QStringLiteral("http://h/aA"), QStringLiteral("A"), QStringLiteral("http://h/a")), 0);
    // The same address under another name has another key, so it is taken.
    EXPECT_EQ(list.add(QStringLiteral("http://h/aB"), QStringLiteral("B"), QStringLiteral("http://h/a")), 2);
    EXPECT_EQ(list.count(), 2);

    list.remove(1);
    EXPECT_EQ(list.item(1).linkName, QStringLiteral("B")) << "later items shift up";
    EXPECT_EQ(list.add(QStringLiteral("http://h/aA"), QStringLiteral("A")), 2) << "a removed key may come back";

    // The batch holds a key that is already in the list and one that occurs twice in the batch
    // itself. Both repeats are dropped, which leaves one new item and a count of 3.
    std::vector<NewItem> batch{{QStringLiteral("k1"), QStringLiteral("1"), {}, {}},
                               {QStringLiteral("http://h/aB"), QStringLiteral("B"), {}, {}},
                               {QStringLiteral("k1"), QStringLiteral("1 again"), {}, {}}};
    EXPECT_EQ(list.addMany(batch), 1);
    EXPECT_EQ(list.count(), 3);

    list.clear();
    EXPECT_EQ(list.count(), 0);
    // Clearing forgets the keys as well; otherwise k1 would be refused here with 0.
    EXPECT_EQ(list.add(QStringLiteral("k1"), QStringLiteral("1")), 1);
}

TEST(DownloadListTest, ChecksAndCounts)
{
    DownloadList list;
    EXPECT_EQ(list.counts().total, 0);
    list.setAllChecks(true);  // nothing to change on an empty list
    addLinks(list, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});

    list.setSelectedChecks(true);
    EXPECT_EQ(list.counts().checked, 0) << "no selection changes nothing";

    list.setChecked(1, true);
    list.setChecked(2, true);
    // Items 2, 5 and 9 are selected while 1 and 2 are checked. Checking the selection gives 1, 2,
    // 5 and 9, so four checked; item 2 must not be counted twice.
    for (int i : {2, 5, 9})
        list.setSelected(i, true);
    list.setSelectedChecks(true);
    DownloadList::Counts c = list.counts();
    EXPECT_EQ(c.total, 10);
    EXPECT_EQ(c.checked, 4);
    EXPECT_EQ(c.selected, 3);
    EXPECT_TRUE(list.item(1).checked) << "unselected items keep their marks";

    list.setSelectedChecks(false);
    // Unchecking the selection clears 2, 5 and 9 and leaves item 1, which was checked but not
    // selected.
    EXPECT_EQ(list.counts().checked, 1);
    list.setAllChecks(true);
    EXPECT_EQ(list.counts().checked, 10);
    list.setAllChecks(false);
    EXPECT_EQ(list.counts().checked, 0);
}

TEST(DownloadListTest, ClearColumnWritesABlank)
{
    DownloadList list;
    // With no rows yet this has no lasting effect: the items added next still read as empty.
    list.clearColumn(StateColumn);
    addLinks(list, {"a", "b"});
    EXPECT_EQ(list.item(1).state(), QString()) << "never written reads empty";
    list.clearColumn(StateColumn);
    list.clearColumn(SizeColumn);
    // A cleared cell holds one space, which differs from a cell that was never written. Code that
    // tests a cleared column for emptiness has to allow for that.
    EXPECT_EQ(list.item(2).state(), QStringLiteral(" "));
    EXPECT_EQ(list.item(2).size(), QStringLiteral(" "));
    EXPECT_EQ(list.item(2).fileType(), QString());
}

TEST(DownloadListTest, HeaderClicksSortByTextAndFlipDirection)
{
    DownloadList list;
    addLinks(list, {"b", "C", "a"});
    // Chosen so that order by text and by number differ: as text "10.00KB" comes before "2.00KB",
    // because '1' sorts before '2'.
    const QString sizes[] = {QStringLiteral("9.00KB"), QStringLiteral("10.00KB"), QStringLiteral("2.00KB")};
    for (int i = 1; i <= 3; ++i)
        list.setSubItem(i, SizeColumn, sizes[i - 1]);

    list.headerClicked(1);  // the link name is the initial sort column: the first click sorts descending
    // Case is ignored: by character code the capital C would come after both small letters in a
    // descending sort.
    EXPECT_EQ(column(list, 0), (QStringList{"C", "b", "a"}));
    list.headerClicked(1);
    EXPECT_EQ(column(list, 0), (QStringList{"a", "b", "C"}));

    list.headerClicked(5);  // another column starts ascending, by text
    EXPECT_EQ(column(list, 4), (QStringList{"10.00KB", "2.00KB", "9.00KB"}));
    list.headerClicked(5);
    EXPECT_EQ(column(list, 4), (QStringList{"9.00KB", "2.00KB", "10.00KB"}));

    // Adding does not sort again, although the list was just sorted by a header click.
    list.add(QStringLiteral("zz"), QStringLiteral("0"));
    EXPECT_EQ(list.item(4).linkName, QStringLiteral("0")) << "items added later go to the end";
}

TEST(DownloadListTest, SortKeepsEqualItemsInOrderAndFollowsTheCurrentItem)
{
    DownloadList list;
    addLinks(list, {"x", "y", "z"});
    list.setCurrentIndex(1);
    list.setChecked(1, true);
    // With equal texts throughout, the sort must leave the order alone.
    list.headerClicked(3);  // all file types are empty
    EXPECT_EQ(column(list, 0), (QStringList{"x", "y", "z"}));
    // Column 3 was sorted last, so the first click here sorts the names ascending and the second
    // turns them round.
    list.headerClicked(1);
    list.headerClicked(1);
    EXPECT_EQ(column(list, 0), (QStringList{"z", "y", "x"}));
    // x was current at place 1 and stands at place 3 now; the index follows the item, not the
    // place.
    EXPECT_EQ(list.currentIndex(), 3);
    EXPECT_TRUE(list.item(3).checked) << "marks travel with their items";
}

TEST(DownloadListTest, RemoveIfKeepsKeysAndCurrentConsistent)
{
    DownloadList list;
    addLinks(list, {"a", "b", "c", "d"});
    list.setCurrentIndex(4);
    EXPECT_EQ(list.removeIf([](const DownloadItem& i) { return i.linkName == "a" || i.linkName == "c"; }), 2);
    EXPECT_EQ(column(list, 0), (QStringList{"b", "d"}));
    // d was the current item at 4; two items before it went, so it is now at 2.
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_FALSE(list.containsKey(QStringLiteral("http://h/aa")));
    EXPECT_TRUE(list.containsKey(QStringLiteral("http://h/bb")));
}

namespace {
// Records what a view would hear.
struct RecordingObserver : ListObserver {
    std::vector<std::array<int, 3>> changes;  // first, last, kinds
    std::vector<int> currents;
    // Counts the begin calls, which is enough to tell a removal row by row from one reset.
    int removes = 0;
    int resets = 0;
    void beginInsert(int, int) override {}
    void endInsert() override {}
    void beginRemove(int, int) override { ++removes; }
    void endRemove() override {}
    void beginReset() override { ++resets; }
    void endReset() override {}
    void itemsChanged(int first, int last, int kinds) override { changes.push_back({first, last, kinds}); }
    void ensureVisible(int) override {}
    // Receives a 0-based row, with -1 for no current item.
    void currentChanged(int row) override { currents.push_back(row); }
};
}  // namespace

TEST(DownloadListTest, RangeSelectionAndCurrentItemReachTheObserver)
{
    DownloadList list;
    addLinks(list, {"a", "b", "c", "d"});
    RecordingObserver observer;
    // Attached after the rows are in, so what the adds would report stays out of the record.
    list.setObserver(&observer);

    list.setSelectedRange(2, 4, true);
    EXPECT_EQ(list.counts().selected, 3);
    list.setSelectedRange(3, 3, false);
    EXPECT_FALSE(list.item(3).selected);
    EXPECT_TRUE(list.item(4).selected);
    // Items 2 to 4 are rows 1 to 3, and item 3 alone is row 2.
    const std::vector<std::array<int, 3>> expected{{1, 3, ListObserver::Selection}, {2, 2, ListObserver::Selection}};
    EXPECT_EQ(observer.changes, expected) << "one notification per range, rows 0-based";

    list.setCurrentIndex(2);
    list.setCurrentIndex(2);
    list.setCurrentIndex(0);
    // Setting 2 gives row 1, setting it again is silent, and setting 0 takes the current item away
    // and gives -1.
    EXPECT_EQ(observer.currents, (std::vector<int>{1, -1})) << "only real moves are told";
}

TEST(DownloadListTest, EditsAndBulkRemovalsAreOneNotification)
{
    DownloadList list;
    addLinks(list, {"a", "b", "c", "d", "e"});
    RecordingObserver observer;
    list.setObserver(&observer);

    // The function says for each item whether it changed it; the result is the number of times it
    // said true.
    EXPECT_EQ(list.editItems(ListObserver::Check,
                             [](DownloadItem& item) {
                                 if (item.linkName != "b" && item.linkName != "d")
                                     return false;
                                 item.checked = true;
                                 return true;
                             }),
              2);
    EXPECT_EQ(list.editItems(ListObserver::Text, [](DownloadItem&) { return false; }), 0);
    // b and d are rows 1 and 3. The range reported spans them and so takes in the untouched row 2.
    const std::vector<std::array<int, 3>> expected{{1, 3, ListObserver::Check}};
    EXPECT_EQ(observer.changes, expected) << "the rows edited, first to last, once; nothing for no edit";

    list.removeIf([](const DownloadItem& item) { return item.linkName != "c"; });
    // Four of the five rows go, in one reset.
    EXPECT_EQ(observer.resets, 1);
    EXPECT_EQ(observer.removes, 0) << "no signal per removed row";
}

// After every kind of change each key is found where its item stands, without a scan, and the
// counts agree with the items' marks.
TEST(DownloadListTest, ItemsAreFoundByKeyAndCountedAfterEveryChange)
{
    // Each case starts from a fresh list a to h with items 1, 3, 4 and 8 checked and 3 selected,
    // so removing by the check mark takes out a, c, d and h.
    const struct {
        const char* change;
        std::function<void(DownloadList&)> apply;
        const char* gone = nullptr;  // a key no longer in the list
    } cases[] = {
        {"remove the first", [](DownloadList& l) { l.remove(1); }, "http://h/aa"},
        {"remove in the middle", [](DownloadList& l) { l.remove(4); }, "http://h/dd"},
        {"remove by a rule", [](DownloadList& l) { l.removeIf([](const DownloadItem& i) { return i.checked; }); },
         "http://h/cc"},
        {"sort descending", [](DownloadList& l) { l.sortBy(0, 1); }},
        {"sort, then add",
         [](DownloadList& l) {
             l.sortBy(0, 1);
             // The second entry repeats the key of b, so one item is added after the sort.
             l.addMany({{QStringLiteral("new"), QStringLiteral("new"), {}, {}},
                        {QStringLiteral("http://h/bb"), QStringLiteral("b"), {}, {}}});
         }},
        {"edit checks",
         [](DownloadList& l) {
             l.editItems(ListObserver::Check, [](DownloadItem& i) {
                 i.checked = !i.checked;
                 return true;
             });
         }},
        {"select a range", [](DownloadList& l) { l.setSelectedRange(2, 6, true); }},
        {"move down", [](DownloadList& l) { l.move(2, 7); }},
        {"move up to the top", [](DownloadList& l) { l.move(8, 1); }},
        {"move, then add and remove",
         [](DownloadList& l) {
             // a goes to the end, giving b c d e f g h a. The item added comes ninth, and item 3
             // is then d, the key expected to be gone.
             l.move(1, 8);
             l.add(QStringLiteral("new"), QStringLiteral("new"));
             l.remove(3);
         },
         "http://h/dd"},
        {"clear and add",
         [](DownloadList& l) {
             l.clear();
             l.add(QStringLiteral("k"), QStringLiteral("k"));
         },
         "http://h/bb"},
    };
    for (const auto& c : cases) {
        DownloadList list;
        addLinks(list, {"a", "b", "c", "d", "e", "f", "g", "h"});
        for (int i : {1, 3, 4, 8})
            list.setChecked(i, true);
        list.setSelected(3, true);
        c.apply(list);

        // Recounted from the items themselves, to compare with the totals the list reports.
        DownloadList::Counts counted;
        counted.total = list.count();
        for (int i = 1; i <= list.count(); ++i) {
            // Looking up an item's key must give back the place it was read from, so an index left
            // stale by a shift, sort or move shows up here.
            EXPECT_EQ(list.indexOf(list.item(i).key), i) << c.change << ' ' << i;
            counted.checked += list.item(i).checked;
            counted.selected += list.item(i).selected;
        }
        if (c.gone) {
            EXPECT_EQ(list.indexOf(QString::fromLatin1(c.gone)), 0) << c.change;
        }
        EXPECT_EQ(list.indexOf(QStringLiteral("absent")), 0) << c.change;
        EXPECT_EQ(list.counts().checked, counted.checked) << c.change;
        EXPECT_EQ(list.counts().selected, counted.selected) << c.change;
        // With eight items, scanning from the front would look at 1 + 2 + ... + 8 = 36 items for
        // the keys present and 8 more for the absent one, 44 in all and above the limit of 40.
        EXPECT_LE(list.itemsLookedAt(), qint64(list.count()) * 5) << c.change << ": each lookup a few steps";
    }
}

TEST(DownloadListTest, AMovedItemTakesItsMarksAndTheCurrentItemFollows)
{
    DownloadList list;
    addLinks(list, {"a", "b", "c", "d", "e"});
    list.setChecked(2, true);
    list.setSelected(2, true);
    list.setCurrentIndex(4);
    // The item is taken out and put back so that it ends at place 5; c, d and e each move up by
    // one.
    list.move(2, 5);
    EXPECT_EQ(column(list, 0), (QStringList{"a", "c", "d", "e", "b"}));
    EXPECT_TRUE(list.item(5).checked && list.item(5).selected);
    EXPECT_EQ(list.counts().checked, 1);
    EXPECT_EQ(list.currentIndex(), 3) << "d moved up with the rest";

    list.setCurrentIndex(5);
    // The opposite direction: the items before the old place shift down, and the current index
    // goes along with b from 5 to 1.
    list.move(5, 1);
    EXPECT_EQ(column(list, 0), (QStringList{"b", "a", "c", "d", "e"}));
    EXPECT_EQ(list.currentIndex(), 1) << "the current item is the one moved";
    // A move to the same place has to leave the order as it is.
    list.move(3, 3);
    EXPECT_EQ(column(list, 0), (QStringList{"b", "a", "c", "d", "e"}));
}
