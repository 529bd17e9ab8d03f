/*
 * Checks that a download list and the tree view showing it stay in step in both directions. The
 * tests build a shown list, change one side through list calls or simulated mouse and key input,
 * and read the other: selection, focus, check marks, scrolling, column widths and drawn pixels.
 * List items count from 1, with 0 for no current item, while model rows count from 0, so the
 * helpers convert between the two.
 */
#include "Input.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "gui/list/DownloadListModel.h"
#include "gui/list/DownloadListView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace quorvex;
using test::mouseClick;

namespace {
// A list shown by its view, as in the main window.
struct ShownList {
    // The order of the members matters: the model is built on the list, and the view on the model
    // and the activity. They are destroyed in reverse, so neither loses what it refers to.
    DownloadList list;
    Activity activity;
    DownloadListModel model{list};
    DownloadListView view{&model, activity};

    explicit ShownList(int items)
    {
        std::vector<NewItem> batch;
        for (int i = 1; i <= items; ++i) {
            // Two digits with a leading zero make the order of the texts that of the numbers: n02
            // comes before n10. The width is a minimum, so item 100 is n100.
            const QString name = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
            batch.push_back({QStringLiteral("http://h/") + name + name, name, QStringLiteral("http://h/") + name, {}});
        }
        list.addMany(batch);
        // A fixed size and a shown window give the rows real rectangles, which the mouse positions
        // and the scrolling tests depend on.
        view.resize(600, 400);
        view.show();
    }

    QItemSelectionModel* selection() { return view.selectionModel(); }
    std::vector<int> viewRows()
    {
        // The selection model promises no order for its rows, so they are sorted, and 1 is added
        // to make them comparable with listRows.
        std::vector<int> rows;
        for (const QModelIndex& i : selection()->selectedRows())
            rows.push_back(i.row() + 1);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<int> listRows()
    {
        // Asks the items themselves and not the view, so comparing it with viewRows shows whether
        // both sides agree.
        std::vector<int> rows;
        for (int i = 1; i <= list.count(); ++i) {
            if (list.item(i).selected)
                rows.push_back(i);
        }
        return rows;
    }
    // The rectangle is that of the address column, so a click at its centre selects the row
    // without touching the check box in column 0.
    QRect rowRect(int index) { return view.visualRect(model.index(index - 1, 1)); }
};
}  // namespace

TEST(DownloadListModelTest, ShowsTheColumnsAndCheckBoxes)
{
    ShownList s(2);
    const QStringList expected{"链接名称", "网址", "文件类型", "下载情况", "文件大小"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(s.model.headerData(c, Qt::Horizontal).toString(), expected[c]);
    s.list.setSubItem(2, SizeColumn, QStringLiteral("1.00KB"));
    // Item 2 is model row 1, and the size is the last of the five columns, index 4.
    EXPECT_EQ(s.model.index(1, 4).data().toString(), QStringLiteral("1.00KB"));
    EXPECT_EQ(s.model.index(1, 1).data().toString(), QStringLiteral("http://h/n02"));
    EXPECT_EQ(s.model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(s.model.index(0, 1).data(Qt::CheckStateRole).isValid()) << "one check box per row";

    // A check mark set through the model has to be written into the item, not kept in the model.
    EXPECT_TRUE(s.model.setData(s.model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(s.list.item(1).checked);
    EXPECT_EQ(s.view.objectName(), QStringLiteral("ListView1"));
    EXPECT_EQ(s.view.toolTip(), QStringLiteral("双击打开网页"));
    EXPECT_TRUE(s.view.uniformRowHeights());
    EXPECT_EQ(s.view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(s.view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(s.view.header()->isHidden());
}

TEST(DownloadListModelTest, ViewSelectionReachesTheItems)
{
    // The plain click selects 2, the one with Shift extends to 4, and the one with Control adds 9
    // without dropping the rest. The result is 2, 3, 4 and 9.
    ShownList s(10);
    mouseClick(s.view.viewport(), Qt::LeftButton, s.rowRect(2).center());
    mouseClick(s.view.viewport(), Qt::LeftButton, s.rowRect(4).center(), Qt::ShiftModifier);
    mouseClick(s.view.viewport(), Qt::LeftButton, s.rowRect(9).center(), Qt::ControlModifier);
    EXPECT_EQ(s.listRows(), (std::vector<int>{2, 3, 4, 9}));
    EXPECT_EQ(s.list.currentIndex(), 9) << "the focused row is the list's current item";

    s.view.selectAll();
    // The count comes from the list, so it shows that the view's selection has reached the items.
    EXPECT_EQ(s.list.counts().selected, 10);
    s.selection()->clearSelection();
    EXPECT_EQ(s.list.counts().selected, 0);
}

TEST(DownloadListModelTest, ItemSelectionReachesTheView)
{
    ShownList s(10);
    s.list.setSelected(3, true);
    // The range is inclusive: 6, 7 and 8 are selected, then 7 is taken out, which with 3 leaves 3,
    // 6 and 8.
    s.list.setSelectedRange(6, 8, true);
    s.list.setSelected(7, false);
    EXPECT_EQ(s.viewRows(), (std::vector<int>{3, 6, 8}));
    s.list.setCurrentIndex(5);
    EXPECT_EQ(s.view.currentIndex().row(), 4);
    EXPECT_EQ(s.viewRows(), (std::vector<int>{3, 6, 8})) << "moving the focus selects nothing";
}

TEST(DownloadListModelTest, SortAndRemovalKeepSelectionAndFocusWithTheirItems)
{
    ShownList s(6);
    s.list.setSelected(2, true);
    s.list.setSelected(3, true);
    s.list.setCurrentIndex(2);

    s.list.headerClicked(1);  // descending: n06 .. n01, so n02 and n03 are rows 5 and 4
    EXPECT_EQ(s.viewRows(), (std::vector<int>{4, 5}));
    EXPECT_EQ(s.listRows(), (std::vector<int>{4, 5}));
    EXPECT_EQ(s.view.currentIndex().row() + 1, s.list.currentIndex());
    EXPECT_EQ(s.list.item(s.list.currentIndex()).linkName, QStringLiteral("n02"));

    // Removes n06 from the top, so the selected n03 and n02 move up from rows 4 and 5 to 3 and 4,
    // and the focus moves with n02.
    s.list.remove(1);
    EXPECT_EQ(s.viewRows(), (std::vector<int>{3, 4}));
    EXPECT_EQ(s.list.item(s.list.currentIndex()).linkName, QStringLiteral("n02"));
    EXPECT_EQ(s.view.currentIndex().row() + 1, s.list.currentIndex());

    // Removes the focused n02. What is left is n05, n04, n03 and n01, so the selected n03 is still
    // row 3.
    s.list.remove(s.list.currentIndex());
    EXPECT_EQ(s.list.currentIndex(), 0) << "the list decides where the focus goes, not the view";
    EXPECT_FALSE(s.view.currentIndex().isValid());
    EXPECT_EQ(s.viewRows(), (std::vector<int>{3}));

    // Keeps only the selected n03, which moves from row 3 to row 1 and has to be still selected
    // there.
    s.list.removeIf([](const DownloadItem& item) { return !item.selected; });
    EXPECT_EQ(s.list.count(), 1);
    EXPECT_EQ(s.viewRows(), (std::vector<int>{1}));
}

TEST(DownloadListModelTest, MouseRulesOfTheList)
{
    ShownList s(3);
    int menus = 0;
    int clicks = 0;
    int doubleClicks = 0;
    QObject::connect(&s.view, &DownloadListView::menuRequested, [&] { ++menus; });
    QObject::connect(&s.view, &DownloadListView::clickApplied, [&] { ++clicks; });
    QObject::connect(&s.view, &DownloadListView::listDoubleClicked, [&] { ++doubleClicks; });

    // A right click over a row not selected: the menu, and nothing else.
    s.list.setSelected(2, true);
    // Selection and focus are put on row 2 and the right click goes to row 1, so a change of
    // either would show.
    s.list.setCurrentIndex(2);
    mouseClick(s.view.viewport(), Qt::RightButton, s.rowRect(1).center());
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(clicks, 0) << "the right button does nothing else";
    EXPECT_EQ(s.listRows(), (std::vector<int>{2})) << "the row under the mouse is not selected";
    EXPECT_EQ(s.viewRows(), (std::vector<int>{2}));
    EXPECT_EQ(s.list.currentIndex(), 2);
    s.list.setSelected(2, false);

    // A click on the check box is applied before the counters are told.
    const QRect box = s.view.visualRect(s.model.index(1, 0));
    // This check runs inside the signal, where the item must already be checked; a look after the
    // click could not tell the order of the two.
    QObject::connect(&s.view, &DownloadListView::clickApplied, [&] { EXPECT_TRUE(s.list.item(2).checked); });
    // Ten pixels in from the left edge of the first cell, at half its height, is where the click
    // has to meet the check box rather than the name.
    mouseClick(s.view.viewport(), Qt::LeftButton, QPoint(box.left() + 10, box.center().y()));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(s.list.item(2).checked);

    test::mouseDoubleClick(s.view.viewport(), s.rowRect(3).center());
    EXPECT_EQ(doubleClicks, 1);
}

TEST(DownloadListModelTest, SpaceTogglesTheFocusedRowsCheckBox)
{
    ShownList s(3);
    // The current cell is then in a column without a check box, yet the space key has to act on
    // the one of its row.
    mouseClick(s.view.viewport(), Qt::LeftButton, s.rowRect(2).center());  // focus on the URL column
    test::keyClick(&s.view, Qt::Key_Space);
    EXPECT_TRUE(s.list.item(2).checked);
    test::keyClick(&s.view, Qt::Key_Space);
    EXPECT_FALSE(s.list.item(2).checked);
}

namespace {
// The first and last pixel rows within area that hold ink: text pixels, darker than the grid lines.
std::pair<int, int> inkRows(const QImage& image, const QRect& area)
{
    // Both stay at -1 when the area holds no dark pixel. Otherwise first is set once, and last
    // moves down with each row that has ink.
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                // One dark pixel is enough to count the row, so the rest of it need not be looked
                // at.
                break;
            }
        }
    }
    return {first, last};
}
}  // namespace

TEST(DownloadListModelTest, RowsShowTheWholeLineOfText)
{
    // Underscores and the tails of g, y and p are the lowest ink of a line.
    const QString text = QStringLiteral("my_file_gyp 粘贴网址");
    // The view's own font, a larger one and a smaller one: the row height has to follow each of
    // them.
    const char* skins[] = {"", "QTreeView#ListView1 { font-size: 22px; }", "QTreeView#ListView1 { font: 7pt; }"};
    for (const char* skin : skins) {
        SCOPED_TRACE(skin);
        ShownList s(0);
        s.list.add(QStringLiteral("k"), text, text);
        // The style comes after the item and the first showing, so the row must adapt to a font
        // that changes later.
        s.view.setStyleSheet(QString::fromUtf8(skin));
        // The viewport is grabbed and not the whole view, because visualRect gives its rectangles
        // in viewport coordinates.
        const QImage shot = s.view.viewport()->grab().toImage();
        const QRect cell = s.view.visualRect(s.model.index(0, 1));
        const auto [top, bottom] = inkRows(shot, cell);

        const QFontMetrics fm(s.view.font());
        // The same text on an image of its own serves as the measure. It is three lines high and
        // the text stands in the middle one, so nothing can cut it off.
        QImage free(fm.horizontalAdvance(text) + 10, fm.height() * 3, QImage::Format_RGB32);
        free.fill(Qt::white);
        {
            QPainter p(&free);
            p.setFont(s.view.font());
            p.setPen(Qt::black);
            // The y given to drawText is the baseline, so one line height plus the ascent puts the
            // top of the text one line down.
            p.drawText(5, fm.height() + fm.ascent(), text);
        }
        const auto [freeTop, freeBottom] = inkRows(free, free.rect());
        // The text stands at different heights in the two images, so the distance from first to
        // last ink row is compared, not the rows themselves.
        EXPECT_EQ(bottom - top, freeBottom - freeTop) << "no pixel row of the text is cut off";
        EXPECT_GT(top, cell.top()) << "a clear row above the text";
        EXPECT_LT(bottom, cell.bottom() - 1) << "a clear row between the text and the grid line";
    }
}

TEST(DownloadListModelTest, LastColumnTakesTheRestOfTheWidth)
{
    ShownList s(1);
    QHeaderView* header = s.view.header();
    // Read before the resizing, so that a name column that took part of the new width would be
    // noticed.
    const int nameWidth = header->sectionSize(0);
    for (const int width : {1000, 1400}) {
        s.view.resize(width, 300);
        // The left edge of the last column plus its width has to meet the right edge of the
        // viewport, leaving neither a gap nor a need to scroll sideways.
        EXPECT_EQ(header->sectionViewportPosition(4) + header->sectionSize(4), s.view.viewport()->width()) << width;
        EXPECT_EQ(header->sectionSize(0), nameWidth);
    }
}

// A change of one column redraws that cell only: a long run changes cells out of sight all the time.
TEST(DownloadListModelTest, AChangedColumnIsOneCell)
{
    ShownList s(3);
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(&s.model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         changed.emplace_back(topLeft, bottomRight);
                     });
    s.list.setSubItem(2, SizeColumn, QStringLiteral("1.00KB"));
    s.list.setLinkName(3, QStringLiteral("new"));
    // Exactly one signal for each change; a second one for the same change would also mean
    // needless drawing.
    ASSERT_EQ(changed.size(), 2u);
    // Row and column as the model counts them: the size of item 2 is {1, 4}, the name of item 3 is
    // {2, 0}.
    const std::pair<int, int> cells[] = {{1, 4}, {2, 0}};
    for (size_t k = 0; k < 2; ++k) {
        const auto& [topLeft, bottomRight] = changed[k];
        EXPECT_EQ(topLeft, bottomRight) << k;
        EXPECT_EQ(std::pair(topLeft.row(), topLeft.column()), cells[k]) << k;
    }
}

// A run asks the list to show every item it starts. A row asked for alone is shown at once; asks
// that come faster than the list can be drawn scroll it a few times, and the last row asked for is
// shown in the end.
TEST(DownloadListModelTest, ScrollRequestsInABurstScrollOnceInAWhile)
{
    ShownList s(600);
    // The whole row must lie within the viewport; one that is only partly in sight does not count
    // as shown.
    const auto shown = [&](int index) { return s.view.viewport()->rect().contains(s.rowRect(index)); };
    int scrolls = 0;
    QObject::connect(s.view.verticalScrollBar(), &QScrollBar::valueChanged, [&] { ++scrolls; });
    s.list.makeVisible(300);
    EXPECT_TRUE(shown(300)) << "at once";
    for (int i = 1; i <= 500; ++i)
        s.list.makeVisible(i);
    // The loop never returns to the event loop, so its 500 requests are still waiting; the one
    // scroll counted is that for row 300.
    EXPECT_EQ(scrolls, 1) << "not once per request";
    // Wait lets events run, and with them the delayed scroll. Stopped means that row 500 came into
    // sight before the five seconds were up.
    EXPECT_EQ(Wait(nullptr).stopWhen([&] { return shown(500); }).timeout(std::chrono::seconds(5)).exec(),
              WaitEnd::Stopped);
    // 501 requests made two scrolls: one at once for row 300, and one for the last row of the
    // burst.
    EXPECT_EQ(scrolls, 2);
}
