#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace quorvex {

// "修整所有选中的－链接名称": cuts the link name of every checked item at a marker and keeps the part
// before or after it. The marker and the choice are kept in the settings (修整链接) however the
// dialog closes.
class RepareLinkName : public QDialog {
    Q_OBJECT
public:
    explicit RepareLinkName(QWidget* parent = nullptr);

    void done(int result) override;

private:
    QLineEdit* text1_;
    QRadioButton* option1_;
};

}  // namespace quorvex
