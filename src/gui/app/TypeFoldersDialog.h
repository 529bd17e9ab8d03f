#pragma once

#include "core/download/TypeFolders.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLineEdit;

namespace quorvex {

// "按类型分文件夹": the switch and each kind's extensions, kept once OK is pressed.
class TypeFoldersDialog : public QDialog {
    Q_OBJECT
public:
    explicit TypeFoldersDialog(QWidget* parent = nullptr);
    void accept() override;
    // What the boxes say, each list as it will be kept.
    TypeFolders types() const;

private:
    TypeFolders types_;
    QCheckBox* on_;
    std::vector<QLineEdit*> lists_;  // one a kind, in their order
};

}  // namespace quorvex
