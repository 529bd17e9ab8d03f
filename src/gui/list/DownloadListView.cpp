/*
 * Shows the list model as a grid and turns mouse, keyboard and drop input into signals or changes
 * in the model. Check marks go through the model's setData and selection through its selection
 * model, while sorting is handed to the list itself. Menu requests, double clicks and dropped
 * texts are only signalled, for the owner to act on. Scroll requests from the model pass through
 * scrollSoon, which together with scrollPause_ and scrollPending_ limits how often the view moves.
 */
#include "gui/list/DownloadListView.h"

#include "core/base/Activity.h"
#include "gui/common/Messages.h"
#include "gui/list/DownloadListModel.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quorvex {

namespace {
const QString toolTipText = QStringLiteral("双击打开网页");
const QString sortRefused = QStringLiteral("停止下载和停止分析后方可排序！");
constexpr int columnWidths[columnCount] = {160, 260, 60, 80, 90};
constexpr int scrollPauseMs = 50;

// Rows as tall as the font's whole line, so underscores and descenders stay clear of the grid
// line; the font is the view's, which a skin may set.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        constexpr int padding = 3;  // above and below the text
        constexpr int gridLine = 1;
        // initStyleOption fills in the font that applies to this index. A font 16 pixels high
        // needs 16 + 2 * 3 + 1 = 23; a taller base hint is kept.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), item.fontMetrics.height() + 2 * padding + gridLine));
        return size;
    }
};
}  // namespace

DownloadListView::DownloadListView(DownloadListModel* model, const Activity& activity, QWidget* parent)
    : QTreeView(parent), model_(model), activity_(activity)
{
    setObjectName(QStringLiteral("ListView1"));
    setToolTip(toolTipText);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setItemDelegate(new RowDelegate(this));
    setModel(model_);
    // setModel made a selection model of its own; the model's is the one kept in step with the list.
    QItemSelectionModel* own = selectionModel();
    setSelectionModel(model_->selectionModel());
    delete own;

    header()->setVisible(true);
    // Qt's own sorting is off, but the sections must stay clickable for sectionClicked to reach
    // headerClicked.
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    for (int c = 0; c < columnCount; ++c)
        header()->resizeSection(c, columnWidths[c]);
    connect(header(), &QHeaderView::sectionClicked, this, &DownloadListView::headerClicked);
    connect(model_, &DownloadListModel::scrollRequested, this, &DownloadListView::scrollSoon);
    scrollPause_.setSingleShot(true);
    scrollPause_.setInterval(scrollPauseMs);
    // Runs when a pause ends. A waiting target is scrolled to and a new pause begins; with none
    // waiting the timer stays idle, and the next request scrolls at once.
    connect(&scrollPause_, &QTimer::timeout, this, [this] {
        if (!scrollPending_.isValid())
            return;
        scrollTo(scrollPending_);
        scrollPending_ = QPersistentModelIndex();
        scrollPause_.start();
    });
}

void DownloadListView::scrollSoon(const QModelIndex& index)
{
    // During a pause only the newest target is kept. Requests at 0, 10 and 20 ms scroll at 0 to
    // the first and at about 50 to the third; the second is skipped.
    if (scrollPause_.isActive()) {
        scrollPending_ = index;
        return;
    }
    scrollTo(index);
    scrollPause_.start();
}

void DownloadListView::headerClicked(int section)
{
    if (activity_.busy()) {
        messages::error(window(), sortRefused);
        return;
    }
    // Header sections count from 0, the list's columns from 1.
    model_->list().headerClicked(section + 1);
}

void DownloadListView::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the menu on release and touches neither selection nor focus.
    if (event->button() == Qt::RightButton)
        return;
    QTreeView::mousePressEvent(event);
}

void DownloadListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit menuRequested(event->globalPosition().toPoint());
        return;
    }
    QTreeView::mouseReleaseEvent(event);  // applies a check-box click
    // Sent after the base class has handled the release, so receivers see the new check state.
    emit clickApplied();
}

void DownloadListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listDoubleClicked();
}

void DownloadListView::keyPressEvent(QKeyEvent* event)
{
    // Space toggles the focused row's check box whichever column has the focus.
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid()) {
        const QModelIndex box = model_->index(current.row(), 0);
        const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model_->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return;
    }
    // The menu key and Shift+F10 open the pop-up menu as the right button does, at the focused row.
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        // Without a current row the point stays at 0,0, the viewport's top left corner. Otherwise
        // the row is scrolled into view first, since visualRect gives its place as scrolled now.
        QPoint at;
        if (current.isValid()) {
            scrollTo(current);
            at = visualRect(current).bottomLeft();
        }
        emit menuRequested(viewport()->mapToGlobal(at));
        return;
    }
    QTreeView::keyPressEvent(event);
}

void DownloadListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DownloadListView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class would ask the model, whose flags allow no drops, and refuse; dragEnterEvent
    // has already chosen what may come in.
    event->acceptProposedAction();
}

void DownloadListView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    QStringList texts;
    // URLs win when the data holds both forms. Each URL becomes an entry of its own, while plain
    // text is passed on whole as one entry, line breaks included.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            texts << url.toString();
    } else if (data->hasText()) {
        texts << data->text();
    }
    event->acceptProposedAction();
    if (!texts.isEmpty())
        emit textsDropped(texts);
}

void DownloadListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row is painted first so the grid lines lie on top of its background and selection
    // colour.
    QTreeView::drawRow(painter, option, index);
    painter->save();
    painter->setPen(gridColor_);
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int c = 0; c < columnCount; ++c) {
        // The last pixel of the column, following horizontal scrolling. Unscrolled, with widths
        // 160 and 260, the first two lines stand at x = 159 and 419.
        const int x = header()->sectionViewportPosition(c) + header()->sectionSize(c) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
}

}  // namespace quorvex
