#pragma once

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace quorvex {

namespace store {
class Database;
}

// "远程控制" in the download settings: on or off, the port, the secret (masked, with a copy button and
// one that makes a new one), every address only when asked for, and pushed links into the list only.
// Each change is kept at once; the window listens as they say once the dialog closes.
class RemoteControlGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RemoteControlGroup(store::Database& db, QWidget* parent = nullptr);

private:
    void showSecret();
    void copySecret();
    void makeSecret();

    store::Database& db_;
    QCheckBox* enabled_;
    QSpinBox* port_;
    QLineEdit* secret_;
    QCheckBox* allAddresses_;
    QCheckBox* onlyList_;
};

}  // namespace quorvex
