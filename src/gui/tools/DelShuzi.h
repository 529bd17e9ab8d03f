#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace quorvex {

// "清除指定字数的链接－Quorvex": removes the items whose link name has at most, or at least, the
// number of characters typed, then closes.
class DelShuzi : public QDialog {
    Q_OBJECT
public:
    explicit DelShuzi(QWidget* parent = nullptr);

private:
    void remove();

    QRadioButton* option1_;
    QLineEdit* text1_;
};

}  // namespace quorvex
