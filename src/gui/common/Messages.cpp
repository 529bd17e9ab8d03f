/*
 * Shows the program's message boxes. Every box is built and run by show(), which returns the
 * pressed button once the box is closed; yesNo() turns that button into a bool for the two kinds
 * of question.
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
    // Names, addresses and servers' words are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Has to come before exec(), which returns only after the box is closed.
    showWholeTitle(&box);
    return QMessageBox::StandardButton(box.exec());
}

bool yesNo(QWidget* parent, const QString& question, QMessageBox::StandardButton defaultButton)
{
    // Only a press of Yes gives true; any other way of closing the box counts as a no.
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
    return yesNo(parent, question, QMessageBox::NoButton);
}

bool askDestructive(QWidget* parent, const QString& question)
{
    // No is the default button, so pressing Enter at once does not confirm the action.
    return yesNo(parent, question, QMessageBox::No);
}

void refusedLinks(QWidget* parent, const QStringList& lines)
{
    constexpr int shown = 10;
    constexpr qsizetype longest = 200;  // an address of a few KiB would fill the screen
    QString text = QStringLiteral("以下链接没有加入列表：");
    // mid() stops at the end of a shorter list, and an empty list leaves just the heading.
    for (const QString& line : lines.mid(0, shown))
        text += QLatin1Char('\n') + (line.size() > longest ? line.left(longest) + QStringLiteral("…") : line);
    // Gives the total, not the number left out: 12 lines show ten and then 12.
    if (lines.size() > shown)
        text += QStringLiteral("\n……共 %1 个").arg(lines.size());
    show(parent, QMessageBox::Warning, text);
}

}  // namespace quorvex::messages
