#pragma once

#include <QDialog>

namespace quorvex {

// "验证复制的文本": shows the URL just put on the clipboard.
class Copy : public QDialog {
    Q_OBJECT
public:
    explicit Copy(const QString& copied, QWidget* parent = nullptr);
};

}  // namespace quorvex
