#pragma once

#include "core/export/ListExport.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvex {

// "保存格式选择－Quorvex": writes the checked items of the list that listOwner names as a text list
// or a web page, or shows them, or their UBB code, in the viewer. It stays open after a save or a
// view; only "取消" or the close box ends it.
class SaveStyle2 : public QDialog {
    Q_OBJECT
public:
    // checkedCount goes into Label21, as the menu command counted it.
    explicit SaveStyle2(int checkedCount, QWidget* parent = nullptr);

    // The choices as the controls hold them.
    listexport::Options options() const;
    listexport::Format format() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();
    void viewSaved();
    void viewUbb();
    std::vector<listexport::Item> items() const;
    // A sample part of the example frames: shown while its option is on.
    void follow(QCheckBox* option, std::vector<QLabel*> samples);

    QRadioButton* option1_;
    QCheckBox* check4_;
    QCheckBox* check1_;
    QCheckBox* check8_;
    QCheckBox* check3_;
    QLineEdit* text1_;
    QCheckBox* check2_;
    QRadioButton* option2_;
    QCheckBox* check5_;
    QCheckBox* check6_;
    QLineEdit* text2_;
    QCheckBox* check7_;
    QCheckBox* check9_;
    QLineEdit* text3_;
    QLabel* label21_;
    QFrame* textGroup_;
    QWidget* textExample_;
    QFrame* webGroup_;
    QWidget* webExample_;
    std::vector<QLabel*> textConnectors_;
    std::vector<QLabel*> webConnectors_;
};

}  // namespace quorvex
