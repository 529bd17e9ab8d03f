/*
 * Presents the list as a flat table and carries selection, current row and check marks between the
 * list and its views. Changes in the list arrive through the observer calls and leave as Qt model
 * signals; user input arrives through setData and the selection model and is written to the list.
 * Rows count from 0 but the list's items from 1, so row 0 is item 1. While syncing_ is set, a
 * transfer is under way and the selection and current-row handlers ignore what it echoes. Each
 * begin call needs its matching end call.
 */
#include "gui/list/DownloadListModel.h"

#include <QScopedValueRollback>

namespace quorvex {

namespace {
const QString headers[columnCount] = {
    QStringLiteral("链接名称"), QStringLiteral("网址"),     QStringLiteral("文件类型"),
    QStringLiteral("下载情况"), QStringLiteral("文件大小"),
};
}  // namespace

DownloadListModel::DownloadListModel(DownloadList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), selection_(new QItemSelectionModel(this, this))
{
    list_.setObserver(this);
    connect(selection_, &QItemSelectionModel::selectionChanged, this, &DownloadListModel::viewSelectionChanged);
    connect(selection_, &QItemSelectionModel::currentChanged, this, &DownloadListModel::viewCurrentChanged);
}

DownloadListModel::~DownloadListModel()
{
    // The list must still exist here, so that it can drop its pointer to this observer.
    list_.setObserver(nullptr);
}

int DownloadListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.count();
}

int DownloadListModel::columnCount(const QModelIndex& parent) const
{
    // The qualified name is the constant; unqualified, it would be this method.
    return parent.isValid() ? 0 : quorvex::columnCount;
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const DownloadItem& item = list_.item(index.row() + 1);
    if (role == Qt::DisplayRole)
        return item.columnText(index.column());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return item.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool DownloadListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // No dataChanged is sent from here; views hear of the new check mark through itemsChanged.
    list_.setChecked(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < quorvex::columnCount)
        return headers[section];
    return {};
}

void DownloadListModel::beginInsert(int first, int last)
{
    beginInsertRows({}, first, last);
}

void DownloadListModel::endInsert()
{
    endInsertRows();
}

void DownloadListModel::beginRemove(int first, int last)
{
    // The view moves its current row off the removed ones; the list decides where it goes.
    syncing_ = true;
    beginRemoveRows({}, first, last);
}

void DownloadListModel::endRemove()
{
    endRemoveRows();
    // Lowered only after Qt has finished the removal, so that the view's own choice of current row
    // never reaches the list.
    syncing_ = false;
    showCurrent();
}

void DownloadListModel::beginReset()
{
    syncing_ = true;
    beginResetModel();
}

void DownloadListModel::endReset()
{
    endResetModel();
    syncing_ = false;
    // A reset empties the view's selection; the items kept their flags.
    showSelection(0, list_.count() - 1, QItemSelectionModel::ClearAndSelect);
    showCurrent();
}

void DownloadListModel::itemsChanged(int first, int last, int changes)
{
    if (changes & (ListObserver::Text | ListObserver::Check)) {
        QList<int> roles;
        if (changes & ListObserver::Text)
            roles << Qt::DisplayRole;
        if (changes & ListObserver::Check)
            roles << Qt::CheckStateRole;
        // Text may touch the whole row, while a check mark shows in column 0 only.
        const int lastColumn = (changes & ListObserver::Text) ? quorvex::columnCount - 1 : 0;
        emit dataChanged(index(first, 0), index(last, lastColumn), roles);
    }
    // With syncing_ set, the change came from the view, which shows it already.
    if ((changes & ListObserver::Selection) && !syncing_)
        showSelection(first, last, QItemSelectionModel::NoUpdate);
}

void DownloadListModel::cellChanged(int row, int column)
{
    // One cell, so the view redraws that cell only, and nothing when it is out of sight.
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void DownloadListModel::ensureVisible(int row)
{
    emit scrollRequested(index(row, 0));
}

void DownloadListModel::currentChanged(int /*row*/)
{
    if (!syncing_)
        showCurrent();
}

void DownloadListModel::showSelection(int first, int last, QItemSelectionModel::SelectionFlags base)
{
    // Whole-row ranges, one per run of equal flags; no Rows flag, which would merge range by range.
    QItemSelection on;
    QItemSelection off;
    // Row n is item n + 1, so item(end + 2) is the row after end. Flags on, on, off, off, on in
    // rows 0 to 4 give the ranges 0-1 and 4-4 in "on" and 2-3 in "off". With last below first, as
    // after a reset to an empty list, both stay empty.
    int row = first;
    while (row <= last) {
        const bool selected = list_.item(row + 1).selected;
        int end = row;
        while (end < last && list_.item(end + 2).selected == selected)
            ++end;
        (selected ? on : off).append(QItemSelectionRange(index(row, 0), index(end, quorvex::columnCount - 1)));
        row = end + 1;
    }
    const QScopedValueRollback<bool> scope(syncing_, true);
    // Clear drops the old selection, so the "off" ranges are not needed; an empty "on" still
    // clears.
    if (base & QItemSelectionModel::Clear) {
        selection_->select(on, base);
        return;
    }
    if (!off.isEmpty())
        selection_->select(off, QItemSelectionModel::Deselect);
    if (!on.isEmpty())
        selection_->select(on, QItemSelectionModel::Select);
}

void DownloadListModel::showCurrent()
{
    const int current = list_.currentIndex();
    const QScopedValueRollback<bool> scope(syncing_, true);
    // Index 0 in the list means no current item and becomes an invalid model index. NoUpdate moves
    // the current row without touching the selection.
    selection_->setCurrentIndex(current > 0 ? index(current - 1, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
}

void DownloadListModel::viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (syncing_)
        return;
    const QScopedValueRollback<bool> scope(syncing_, true);
    // Only the rows of a range count. Selecting rows 2 to 4 in the view sets items 3 to 5 in one
    // call.
    for (const QItemSelectionRange& range : deselected)
        list_.setSelectedRange(range.top() + 1, range.bottom() + 1, false);
    for (const QItemSelectionRange& range : selected)
        list_.setSelectedRange(range.top() + 1, range.bottom() + 1, true);
}

void DownloadListModel::viewCurrentChanged(const QModelIndex& current)
{
    if (syncing_)
        return;
    const QScopedValueRollback<bool> scope(syncing_, true);
    list_.setCurrentIndex(current.isValid() ? current.row() + 1 : 0);
}

}  // namespace quorvex
