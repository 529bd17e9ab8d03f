/*
 * Each public function here ends in show(), which builds the box on the stack and blocks in its
 * own event loop until the user answers. The two questions go through yesNo() and differ only in
 * the button marked as default.
 */
#include "gui/common/Messages.h"

#include "gui/common/WholeTitle.h"

#include <QMessageBox>

namespace quorvex::messages {

namespace {
QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    showWholeTitle(&box);
    return QMessageBox::StandardButton(box.exec());
}

bool yesNo(QWidget* parent, const QString& question, QMessageBox::StandardButton defaultButton)
{
    // Only Yes counts as consent: closing the box or pressing Escape gives No, the one button with
    // a refusing role.
    return show(parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, defaultButton) ==
           QMessageBox::Yes;
}
}  // namespace

void error(QWidget* parent, const QString& text)
{
    show(parent, QMessageBox::Critical, text);
}

void warning(QWidget* parent, const QString& text)
{
    show(parent, QMessageBox::Warning, text);
}

void information(QWidget* parent, const QString& text)
{
    show(parent, QMessageBox::Information, text);
}

bool ask(QWidget* parent, const QString& question)
{
    // NoButton marks nothing, which leaves the default to Qt.
    return yesNo(parent, question, QMessageBox::NoButton);
}

bool askDestructive(QWidget* parent, const QString& question)
{
    return yesNo(parent, question, QMessageBox::No);
}

}  // namespace quorvex::messages
