#pragma once

#include "core/list/CheckCondition.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace quorvex {

// "指定打勾的条件": checks or unchecks every item of the main window's list that meets one of five
// conditions. The last condition and the close-after choice are kept in the settings (打勾条件).
class MakeCheck : public QDialog {
    Q_OBJECT
public:
    explicit MakeCheck(QWidget* parent = nullptr);

    // Fills the file types and the last condition from the list and the settings, then runs modally.
    int exec() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool on);
    CheckCondition condition() const;
    // The input of a condition was touched: the condition is selected and a stale "OK!" goes.
    void touched(int option);

    QRadioButton* options_[5];
    // Text1, Text2, Text3 and the edit texts of Combo1 and Combo2, one per option.
    QLineEdit* inputs_[5];
    QListWidget* list1_;
    QCheckBox* check1_;
    QLabel* label6_;
};

}  // namespace quorvex
