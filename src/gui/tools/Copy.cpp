/*
 * Shows the text it is given in a read-only box with one button that closes the dialog; it doesn't
 * touch the clipboard itself.
 */
#include "gui/tools/Copy.h"

#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("验证复制的文本");
}  // namespace text
}  // namespace

Copy::Copy(const QString& copied, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Copy"));
    setWindowTitle(text::caption);
    auto* text1 = named(new QLineEdit(copied, this), "Text1");
    text1->setReadOnly(true);
    text1->setMinimumWidth(360);
    // Setting text leaves the cursor at its end, which would scroll a long URL to its tail.
    // Position 0 shows the beginning.
    text1->setCursorPosition(0);
    auto* command1 = named(new QPushButton(dialogparts::close, this), "Command1");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text1);
    layout->addWidget(command1, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quorvex
