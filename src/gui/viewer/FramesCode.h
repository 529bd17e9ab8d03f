#pragma once

#include <QDialog>

class QPlainTextEdit;
class QToolBar;

namespace quorvex {

// The text viewer: shows a long text (the analysis log, an export preview, UBB code) with a
// toolbar to save it as a text file, find in it, print it and copy it. The user may edit the text;
// the viewer itself never changes what it was given.
class FramesCode : public QDialog {
    Q_OBJECT
public:
    explicit FramesCode(QWidget* parent = nullptr);

    // What every caller does: sets the caption and the text, then shows the viewer modally.
    static void showText(QWidget* parent, const QString& caption, const QString& text);

    void setText(const QString& text);
    QString text() const;

    // The toolbar's actions, by their keys.
    void saveTextAsFile();  // "保存"
    void find();            // "查找"
    void findNext();        // "查找下一个"
    void printText();       // "打印"
    void copyAll();         // "复制"

private:
    // Selects the first match of findText at or after position; tells the user when there is none.
    void findFrom(int position);

    QToolBar* Toolbar1;
    QPlainTextEdit* RichTextBox1;
    QString findText_;
};

}  // namespace quorvex
