#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quorvex {

// "定制链接-2": appends the links prefix + a + middle + b + suffix for every pair of numbers a and b
// of two ranges, b counting fastest, to the main window's list, then closes.
class MakeLinks2 : public QDialog {
    Q_OBJECT
public:
    explicit MakeLinks2(QWidget* parent = nullptr);

private:
    void generate();

    QLineEdit* text1_;
    QLineEdit* text6_;
    QLineEdit* text7_;
    QLineEdit* text8_;
    QLineEdit* text2_;
    QLineEdit* text4_;
    QLineEdit* text3_;
    QLineEdit* text5_;
    QCheckBox* check2_;
    QCheckBox* check1_;
};

}  // namespace quorvex
