/*
 * Builds a button row in which a leading stretch takes the spare width; the caller adds the
 * returned row to its own layout.
 */
#include "gui/tools/DialogParts.h"

#include <QHBoxLayout>

namespace quorvex::dialogparts {

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

}  // namespace quorvex::dialogparts
