#pragma once

#include "core/list/FindItems.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace quorvex {

// "查找－Quorvex": selects the items of the main window's list whose link name or URL matches, the
// first or all of them. Closes (Accepted) when something was found; otherwise it says so and stays.
class Find : public QDialog {
    Q_OBJECT
public:
    explicit Find(QWidget* parent = nullptr);

private:
    void start();

    QRadioButton* option5_;
    FindTarget target_ = FindTarget::LinkName;
    FindMatch match_ = FindMatch::Exact;
    QString searchText_;  // the box of the chosen target, as it was when last chosen or typed into
};

}  // namespace quorvex
