#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

class QDialog;

namespace quorvex::test {

// Answers the modal dialogs a test provokes, so real message boxes can be shown offscreen.
// Message boxes are recorded and answered from the queue (or with their default or escape
// button); any other dialog is handed to onDialog, which must close it.
class DialogWatcher : public QObject {
public:
    DialogWatcher();
    ~DialogWatcher() override;

    struct Message {
        QMessageBox::Icon icon;
        QString text;
    };
    std::vector<Message> messages;
    QStringList texts() const;

    void answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    std::function<void(QDialog*)> onDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(QDialog* dialog);
    std::deque<QMessageBox::StandardButton> answers_;
};

}  // namespace quorvex::test
