#pragma once

#include "core/download/RunHost.h"

#include <QDialog>

class QRadioButton;

namespace quorvex {

// Asks what to do when a download has the same name and size as the copy numbered before it. It
// opens with the run's choice so far and gives it back as the user leaves it.
class sizeOK : public QDialog {
    Q_OBJECT
public:
    explicit sizeOK(const SameFileChoice& current, QWidget* parent = nullptr);

    // Shows the dialog until the user hides it.
    SameFileChoice ask();

private:
    QRadioButton* option1_;
    QRadioButton* option2_;
    QRadioButton* option3_;
    bool sameFilePolicy_;
};

}  // namespace quorvex
