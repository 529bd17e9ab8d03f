#pragma once

#include "download/RunHost.h"

#include <QDialog>

class QRadioButton;

// Asks what to do when a download has the same name and size as the copy numbered before it.
// The dialog lives for one run: it is only hidden between questions, so its choice holds.
class sizeOK : public QDialog {
    Q_OBJECT
public:
    explicit sizeOK(QWidget* parent = nullptr);

    quorvex::SameFileOption option() const;
    // Shows the dialog until the user hides it; true means: leave the file where it is.
    bool ask();
    bool sameFilePolicy() const { return sameFilePolicy_; }

private:
    QRadioButton* option1_;
    QRadioButton* option2_;
    QRadioButton* option3_;
    bool sameFilePolicy_ = false;
};
