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

bool ask(QWidget* parent, const QString& question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool askDestructive(QWidget* parent, const QString& question)
{
    return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace quorvex::messages
