#pragma once

#include "core/list/DownloadList.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>

namespace quorvex {

// Shows a DownloadList to Qt views and keeps the view's selection and current row in step with the
// items' selected flags and the list's current index, both ways. Work is done on row ranges, so
// bulk changes cost one notification whatever the list's length.
class DownloadListModel : public QAbstractTableModel, private ListObserver {
    Q_OBJECT
public:
    explicit DownloadListModel(DownloadList& list, QObject* parent = nullptr);
    ~DownloadListModel() override;

    DownloadList& list() { return list_; }
    // The selection model the view must use; it is the one kept in step with the list.
    QItemSelectionModel* selectionModel() { return selection_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void scrollRequested(const QModelIndex& index);

private:
    void beginInsert(int first, int last) override;
    void endInsert() override;
    void beginRemove(int first, int last) override;
    void endRemove() override;
    void beginReset() override;
    void endReset() override;
    void itemsChanged(int first, int last, int changes) override;
    void cellChanged(int row, int column) override;
    void ensureVisible(int row) override;
    void currentChanged(int row) override;

    void viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void viewCurrentChanged(const QModelIndex& current);
    // Copies the items' selected flags of rows first..last into the view's selection.
    void showSelection(int first, int last, QItemSelectionModel::SelectionFlags base);
    void showCurrent();

    DownloadList& list_;
    QItemSelectionModel* selection_;
    // Set while one side is being brought in step with the other, so the echo is not sent back.
    bool syncing_ = false;
};

}  // namespace quorvex
