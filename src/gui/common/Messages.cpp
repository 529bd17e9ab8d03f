#include "gui/common/Messages.h"

#include <QMessageBox>

namespace quorvex::messages {

void error(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

void warning(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void information(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

namespace {
bool yesNo(QWidget* parent, const QString& question, QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, defaultButton) ==
           QMessageBox::Yes;
}
}  // namespace

bool ask(QWidget* parent, const QString& question)
{
    return yesNo(parent, question, QMessageBox::NoButton);
}

bool askDestructive(QWidget* parent, const QString& question)
{
    return yesNo(parent, question, QMessageBox::No);
}

}  // namespace quorvex::messages
