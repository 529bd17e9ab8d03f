#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quorvex {

// "定制链接-1": appends the links prefix + number + suffix for a range of numbers with a step to
// the main window's list, then closes.
class MakeLinks : public QDialog {
    Q_OBJECT
public:
    explicit MakeLinks(QWidget* parent = nullptr);

private:
    void generate();

    QLineEdit* text1_;
    QLineEdit* text2_;
    QLineEdit* text3_;
    QLineEdit* text4_;
    QLineEdit* text5_;
    QLineEdit* text6_;
    QCheckBox* check1_;
};

// What both generators share: the clipboard's text as the prefix when it looks like an address;
// the question before a range so large that the list would grow by more than a million items;
// their input boxes; the labels of the "到：" row that repeat a box of the "从：" row as it changes.
QString prefixFromClipboard(const QString& designPrefix);
bool confirmGeneration(QWidget* parent, qint64 count);
QLineEdit* generatorBox(QWidget* parent, const char* name, const QString& text, int width);
void mirror(QLabel* copy, QLineEdit* source);

}  // namespace quorvex
