#pragma once

#include <QDialog>

class QPlainTextEdit;
class QTimer;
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

    // A long text goes into the box a part per turn of the event loop, so the window shows at once;
    // the box is read-only until the whole text is in. text() is always the whole text.
    void setText(const QString& text);
    QString text() const;
    bool isLoading() const { return loaded_ < pending_.size(); }

    // The toolbar's actions, by their keys.
    void saveTextAsFile();  // "保存"
    void find();            // "查找"
    void findNext();        // "查找下一个"
    void printText();       // "打印"
    void copyAll();         // "复制"

private:
    // Appends the next part of the pending text; the last part opens the box for editing.
    void loadPart();
    // Appends what is still pending at once: find and print work on the whole text.
    void finishLoading();
    // Selects the first match of findText at or after position; tells the user when there is none.
    void findFrom(int position);

    QToolBar* Toolbar1;
    QPlainTextEdit* RichTextBox1;
    QString findText_;
    QString pending_;
    qsizetype loaded_ = 0;  // how much of pending_ is in the box
    QTimer* loader_;
};

}  // namespace quorvex
