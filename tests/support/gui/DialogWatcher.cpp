/*
 * Closes modal dialogs without a user. An application-wide event filter notices each one being
 * shown and defers it by a zero timer to handle(), which records message boxes and answers them
 * from answers_, and passes other dialogs to onDialog. Answers are used up in order, so queue them
 * before the action that opens the boxes.
 */
#include "DialogWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvex::test {

DialogWatcher::DialogWatcher()
{
    qApp->installEventFilter(this);
}

DialogWatcher::~DialogWatcher()
{
    qApp->removeEventFilter(this);
}

QStringList DialogWatcher::texts() const
{
    QStringList out;
    for (const Message& m : messages)
        out << m.text;
    return out;
}

bool DialogWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
            // Answer once the dialog's own event loop runs.
            QPointer<QDialog> guarded(dialog);
            // The call is dropped if the watcher is destroyed first; the guard covers a dialog
            // deleted or hidden before the timer fires.
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded && guarded->isVisible())
                    handle(guarded);
            });
        }
    }
    // The event is only observed, so the dialog still receives it.
    return false;
}

void DialogWatcher::handle(QDialog* dialog)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) {
        if (onDialog)
            onDialog(dialog);
        else
            ADD_FAILURE() << "unexpected dialog " << dialog->windowTitle().toStdString();
        if (dialog->isVisible())
            dialog->reject();
        if (dialog->isVisible())
            dialog->hide();  // a dialog that refuses to be closed must not hang the test
        return;
    }
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << QString(b->text()).remove(u'&');
    // Under AutoText the text itself decides: "<b>Done</b>" counts as markup, "Done" does not.
    const bool markup = box->textFormat() == Qt::RichText ||
                        (box->textFormat() == Qt::AutoText && Qt::mightBeRichText(box->text()));
    messages.push_back({box->icon(), box->text(), buttons, box->windowTitle(), box->width(), markup});
    QAbstractButton* button = nullptr;
    if (!answers_.empty()) {
        const std::optional<QMessageBox::StandardButton> answer = answers_.front();
        answers_.pop_front();
        if (!answer) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            if (!box->isVisible())
                return;
            ADD_FAILURE() << "Enter left the box open: " << box->text().toStdString();
        } else {
            button = box->button(*answer);
        }
    }
    // Reached without a button when the queue was empty, Enter left the box open, or the box lacks
    // the queued button; the default button then goes before the escape button.
    if (!button)
        button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton()) : box->escapeButton();
    if (button)
        button->click();
    else
        box->reject();
}

}  // namespace quorvex::test
