#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quorvex {

struct NumberedLinks;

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
// their input boxes; the labels of the "到：" row that repeat a box of the "从：" row as it changes.
QString prefixFromClipboard(const QString& designPrefix);
QLineEdit* generatorBox(QWidget* parent, const char* name, const QString& text, int width);
// How wide box must be to show text whole.
int widthToShow(const QLineEdit* box, const QString& text);
void mirror(QLabel* copy, QLineEdit* source);
// The whole number in box, from min to max; otherwise nullopt after an error that names the box
// (boxName), which then gets the focus.
std::optional<qint64> numberInBox(QWidget* dialog, QLineEdit* box, const QString& boxName, qint64 min, qint64 max);
// Adds the links to the main window's list. A range the list cannot hold is refused with an error
// that names box, the one that sets its end; one over a million links is added only when the user
// says so. A long range shows its progress and may be cancelled there. True when every link was
// gone through.
bool addRange(QWidget* dialog, const NumberedLinks& links, QLineEdit* box, const QString& boxName);

}  // namespace quorvex
