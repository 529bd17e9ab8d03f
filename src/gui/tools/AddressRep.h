#pragma once

#include <QDialog>

class QLineEdit;
class QWidget;

namespace quorvex {

// "Quorvex－网址修理": gives the selected item a new URL, or replaces a piece of text in the URLs of
// all checked items. Without a selected item only the batch change is offered.
class AddressRep : public QDialog {
    Q_OBJECT
public:
    explicit AddressRep(QWidget* parent = nullptr);

    // Shows the selected item's URL, then runs modally.
    int exec() override;

private:
    void repair();
    void replaceAll();

    QWidget* single_;  // the single-change section
    QLineEdit* text1_;
    QLineEdit* text2_;
    QLineEdit* text3_;
    QLineEdit* text4_;
};

}  // namespace quorvex
