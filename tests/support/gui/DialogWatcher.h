#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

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
        QStringList buttons;  // as shown, without the mnemonic marks
        QString title;
        int width;  // as shown
        bool markup;  // its text read as rich text
    };
    std::vector<Message> messages;
    QStringList texts() const;

    void answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // The next message box gets the Enter key, as from a user pressing it to get past the box.
    void pressEnter() { answers_.push_back(std::nullopt); }
    std::function<void(QDialog*)> onDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(QDialog* dialog);
    std::deque<std::optional<QMessageBox::StandardButton>> answers_;  // nullopt: the Enter key
};

}  // namespace quorvex::test
