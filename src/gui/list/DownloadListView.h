#pragma once

#include <QColor>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

namespace quorvex {

class DownloadListModel;
struct Activity;

// The download list control ListView1: report view with headers, grid lines, check boxes and
// whole-row selection of several rows.
class DownloadListView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor)
public:
    // Header clicks sort the list unless the activity shows a run or an analysis.
    DownloadListView(DownloadListModel* model, const Activity& activity, QWidget* parent = nullptr);

    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color) { gridColor_ = color; }

signals:
    // The right button was released over the list, or the menu key pressed: the window shows its
    // pop-up menu there.
    void menuRequested(const QPoint& globalPos);
    // Another button was released and its click applied: the counters may have changed.
    void clickApplied();
    void listDoubleClicked();
    // Addresses or text dropped onto the list, one entry per dropped URL or text.
    void textsDropped(const QStringList& texts);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void headerClicked(int section);
    // A run asks for every item it starts: the list scrolls at once to a row asked for alone, and
    // at most 20 times a second, to the latest row, while the asks come faster.
    void scrollSoon(const QModelIndex& index);

    DownloadListModel* model_;
    const Activity& activity_;
    QColor gridColor_{200, 200, 200};
    QTimer scrollPause_;
    QPersistentModelIndex scrollPending_;
};

}  // namespace quorvex
