#pragma once

#include <QDialog>

namespace quorvex {

// "修改文件类型－Quorvex": gives every checked item the file type typed, exactly as typed.
class ChangFileType : public QDialog {
    Q_OBJECT
public:
    // checkedCount is shown as the number of items the change will reach.
    explicit ChangFileType(int checkedCount, QWidget* parent = nullptr);
};

}  // namespace quorvex
