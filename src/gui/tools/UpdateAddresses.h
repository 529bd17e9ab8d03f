#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace quorvex {

// "更新网址－Quorvex": takes a pasted list of new addresses (fresh signed links for expired ones) and
// gives each to the item of the list with the same file name, or link name, saying how many matched.
// A kept part of the item's file is continued from the new address.
class UpdateAddresses : public QDialog {
    Q_OBJECT
public:
    explicit UpdateAddresses(QWidget* parent = nullptr);

private:
    void update();

    QPlainTextEdit* text1_;
};

}  // namespace quorvex
