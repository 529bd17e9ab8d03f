#include "gui/common/WholeTitle.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace quorvex {

int titleBarWidth(const QString& title)
{
    // Window managers set the title bold in most themes; the icon and each button take about as
    // much width as the bar is high.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int button = metrics.height() + 12;
    return metrics.horizontalAdvance(title) + 4 * button + 16;
}

void showWholeTitle(QDialog* dialog)
{
    const int needed = titleBarWidth(dialog->windowTitle());
    // Some dialogs (QInputDialog) make their layout only when first measured.
    if (!dialog->layout())
        dialog->sizeHint();
    QLayout* layout = dialog->layout();
    if (!layout) {
        dialog->setMinimumWidth(needed);
        return;
    }
    // A layout that fixes the dialog's size overrides a minimum width: the room goes into the
    // layout as an empty row across it.
    const QMargins margins = layout->contentsMargins() + dialog->contentsMargins();
    auto* room =
        new QSpacerItem(needed - margins.left() - margins.right(), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout->addItem(room);
}

}  // namespace quorvex
