/*
 * Shows a text in a plain edit box and loads a long one in parts, so its state is split between
 * the box and pending_. setText stores the text with LF line ends and puts in the first part; a
 * zero timer brings loadPart back for the rest, until pending_ is emptied and the box opens for
 * editing. Meanwhile the whole text is the box's content plus pending_ from loaded_ on. text()
 * joins the two, so saving and copying need not wait, while finding and printing call
 * finishLoading first because they work on the box's document.
 */
#include "gui/viewer/FramesCode.h"

#include "core/base/TextFile.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/common/Resources.h"
#include "gui/common/WholeTitle.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace quorvex {

namespace {
namespace text {
const QString designCaption = QStringLiteral("Frames的源文件-Quorvex");
const QString save = QStringLiteral("保存");
const QString find = QStringLiteral("查找");
const QString findNext = QStringLiteral("查找下一个");
const QString print = QStringLiteral("打印");
const QString copy = QStringLiteral("复制");
const QString copyTip = QStringLiteral("复制全部");
const QString saved = QStringLiteral("已经保存为文本格式！");
const QString saveFailed = QStringLiteral("文本无法保存：");
const QString findPrompt = QStringLiteral("输入查找字符串：");
const QString findingPrefix = QStringLiteral("查找字符串：");
const QString findingDone = QStringLiteral(" 完毕！");
const QString filter = QStringLiteral("*.txt");
}  // namespace text

const QSize designSize(588, 302);

// The desktop theme's icon where it has one, else the one the program ships.
QIcon themedIcon(const QString& name)
{
    QIcon shipped;
    // The name “edit-copy” gives edit-copy-16.png and edit-copy-32.png, both held by the one
    // fallback icon.
    for (const int size : {16, 32})
        shipped.addFile(QStringLiteral(":/quorvex/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
    return QIcon::fromTheme(name, shipped);
}

// The print dialog of some platforms offers page numbers again once it shows; the viewer prints
// no pages by number, so they are switched off as the dialog shows.
class NoPageNumbers : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // These are object names inside the dialog. A platform's dialog may have none of them,
            // and findChild then gives null, so each one is tested before use.
            for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"}) {
                if (auto* control = watched->findChild<QWidget*>(QString::fromLatin1(name)))
                    control->setEnabled(false);
            }
        }
        // False lets the event go on to the dialog, which still has to show itself.
        return false;
    }
};
// About 2,500 list lines: a part goes in within a few tens of milliseconds.
constexpr qsizetype partSize = 128 * 1024;
}  // namespace

FramesCode::FramesCode(QWidget* parent) : QDialog(parent)
{
    // Comes before the buttons are built, as themedIcon falls back on icons from the program's
    // resources.
    loadResources();
    setObjectName(QStringLiteral("FramesCode"));
    setWindowTitle(text::designCaption);
    Toolbar1 = named(new QToolBar, "Toolbar1");
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    RichTextBox1 = named(new QPlainTextEdit, "RichTextBox1");
    loader_ = new QTimer(this);
    // One shot for one part: loadPart starts the timer again itself while text is left.
    loader_->setSingleShot(true);
    connect(loader_, &QTimer::timeout, this, &FramesCode::loadPart);

    struct Button {
        // The key is both the button's text and the action's object name, so a changed label also
        // changes the name the action is found by.
        const QString& key;
        const QString& tip;
        QIcon icon;
        void (FramesCode::*action)();
    };
    const Button buttons[] = {
        {text::save, text::save, style()->standardIcon(QStyle::SP_DialogSaveButton), &FramesCode::saveTextAsFile},
        {text::find, text::find, style()->standardIcon(QStyle::SP_FileDialogContentsView), &FramesCode::find},
        {text::findNext, text::findNext, style()->standardIcon(QStyle::SP_ArrowDown), &FramesCode::findNext},
        {text::print, text::print, themedIcon(QStringLiteral("document-print")), &FramesCode::printText},
        {text::copy, text::copyTip, themedIcon(QStringLiteral("edit-copy")), &FramesCode::copyAll},
    };
    for (const Button& b : buttons) {
        QAction* action = named(Toolbar1->addAction(b.icon, b.key), b.key);
        action->setToolTip(b.tip);
        // connect copies the member pointer, so the table may go out of scope when the constructor
        // ends.
        connect(action, &QAction::triggered, this, b.action);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    // The bar and the box were made without a parent; adding them to the dialog's layout makes the
    // dialog own them.
    layout->addWidget(Toolbar1);
    layout->addWidget(RichTextBox1, 1);
    resize(designSize);
    // Needs the size set just above. For 588 by 302, rect().center() is (293, 150); on a free area
    // of 1920 by 1040 at the origin, whose centre is (959, 519), the window moves to (666, 369).
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void FramesCode::showText(QWidget* parent, const QString& caption, const QString& text)
{
    FramesCode viewer(parent);
    viewer.setWindowTitle(caption);
    // The first part goes in here, before the window shows. The others need the event loop that
    // exec runs.
    viewer.setText(text);
    viewer.exec();
}

void FramesCode::setText(const QString& text)
{
    // Replies and logs end their lines with CR LF; the box shows each line once.
    pending_ = text;
    if (pending_.contains(QLatin1Char('\r'))) {
        // The pairs go first. If single CRs were replaced before them, “a\r\nb” would become
        // “a\n\nb” and gain an empty line.
        pending_.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        pending_.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    loaded_ = 0;
    // A part may still be due from an earlier text; the timer is stopped so that it does not run
    // on into the new one.
    loader_->stop();
    RichTextBox1->clear();
    // The parts are not steps the user could undo.
    RichTextBox1->setUndoRedoEnabled(false);
    // Parts go in at the end of the document, so something typed there during loading would end up
    // in the middle of the text. Read-only holds back the user, not the cursor that loadPart
    // inserts with.
    RichTextBox1->setReadOnly(true);
    loadPart();
}

void FramesCode::loadPart()
{
    // A part ends at a line end, so each part adds whole lines.
    qsizetype end = pending_.indexOf(QLatin1Char('\n'), loaded_ + partSize);
    // No line end is left beyond the part size, so the rest goes in whole. With a line end at
    // 131,080 the first part is characters 0 to 131,079 and the next begins with that line end,
    // which opens the new line. An empty text gives end 0 and goes straight on to the closing
    // steps.
    if (end < 0)
        end = pending_.size();
    QTextCursor last(RichTextBox1->document());
    last.movePosition(QTextCursor::End);
    last.insertText(pending_.mid(loaded_, end - loaded_));
    loaded_ = end;
    if (isLoading()) {
        // A zero timeout fires on the next turn of the event loop, so clicks and painting get
        // their chance between parts.
        loader_->start(0);
        return;
    }
    // Emptied together with loaded_, so isLoading() turns false and text() adds nothing to the
    // box's content.
    pending_.clear();
    loaded_ = 0;
    RichTextBox1->setUndoRedoEnabled(true);
    RichTextBox1->setReadOnly(false);
}

void FramesCode::finishLoading()
{
    loader_->stop();
    // Ends because a pass moves loaded_ past at least partSize characters or to the end of
    // pending_. With nothing pending the box is left as it is.
    while (isLoading())
        loadPart();
}

QString FramesCode::text() const
{
    // With 131,080 of 300,000 characters in the box, the other 168,920 are appended from pending_.
    return RichTextBox1->toPlainText().append(QStringView(pending_).mid(loaded_));
}

void FramesCode::saveTextAsFile()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(text::filter);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The second test guards constFirst() below, which needs a list that is not empty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString lines = text();
    // The box separates lines with LF alone, so “a\nb” is written as “a\r\nb\r\n”: the last line
    // gets an end as well, and an empty text becomes a single CR LF.
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    lines += QLatin1String("\r\n");
    const QString path = dialog.selectedFiles().constFirst();
    if (const std::optional<Failure> failed = writeTextFile(path, lines)) {
        messages::error(this, text::saveFailed + path + QLatin1Char('\n') + failed->description);
        return;
    }
    messages::information(this, text::saved);
}

void FramesCode::find()
{
    finishLoading();
    QInputDialog prompt(this);
    prompt.setWindowTitle(messages::title);
    prompt.setLabelText(text::findPrompt);
    showWholeTitle(&prompt);
    // A cancelled prompt clears the search text, so findFrom reports the end at once, and so does
    // a later findNext.
    findText_ = prompt.exec() == QDialog::Accepted ? prompt.textValue() : QString();
    findFrom(0);
}

void FramesCode::findNext()
{
    finishLoading();
    // A match is left selected, so its end is where the next search starts: after one at 10 to 15
    // it starts at 15. From the selection's start the same match would be found again.
    findFrom(RichTextBox1->textCursor().selectionEnd());
}

void FramesCode::findFrom(int position)
{
    // Without flags the search runs forward and ignores case. It does not go round to the top; at
    // the end the user is told and the cursor stays where it was.
    const QTextCursor match = findText_.isEmpty() ? QTextCursor() : RichTextBox1->document()->find(findText_, position);
    if (match.isNull()) {
        messages::information(this, text::findingPrefix + findText_ + text::findingDone);
        return;
    }
    RichTextBox1->setTextCursor(match);
}

void FramesCode::printText()
{
    finishLoading();
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Has to be in place before exec, because the Show event it waits for comes from there.
    NoPageNumbers noPageNumbers;
    dialog.installEventFilter(&noPageNumbers);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options &= ~QAbstractPrintDialog::PrintPageRange;
    // Decides both whether the dialog offers the selection and whether that range is chosen
    // beforehand, so the two agree.
    const bool selected = RichTextBox1->textCursor().hasSelection();
    options.setFlag(QAbstractPrintDialog::PrintSelection, selected);
    dialog.setOptions(options);
    if (selected)
        printer.setPrintRange(QPrinter::Selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // With the selection range chosen only the selected text is printed.
    RichTextBox1->print(&printer);
}

void FramesCode::copyAll()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The copied lines keep the box's LF; the CR LF ends are put in by saveTextAsFile alone.
    clipboard->setText(text());
}

}  // namespace quorvex
