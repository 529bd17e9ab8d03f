/*
 * Builds links from one counted number between two fixed texts, and holds the input and adding
 * steps that the two-number generator calls as well. The constructor fills the boxes and ties the
 * second row to the first. A click on the add button reads the number boxes through numberInBox,
 * packs the input into a NumberedLinks and hands that to addRange, which checks the size before
 * the list is touched and then adds under a progress bar. A refusal or a cancel comes back as
 * nullopt or false, and the dialog then stays open with its input.
 */
#include "gui/tools/MakeLinks.h"

#include "core/list/DownloadList.h"
#include "core/list/NumberedLinks.h"
#include "gui/common/CommandContext.h"
#include "gui/common/ElidedLabel.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <limits>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("定制链接-1");
const QString from = QStringLiteral("从：");
const QString to = QStringLiteral("到：");
const QString linkName = QStringLiteral("链接名称：");
const QString padded = QStringLiteral("数字格式类似：001");
const QString step = QStringLiteral("数字间隔：");
const QString numbersOnly = QStringLiteral("只能填入数字");
const QString note = QStringLiteral("以上网址范围将被加入下载列表");
const QString add = QStringLiteral("加入链接表");
const QString prefix = QStringLiteral("http://www.");
const QString suffix = QStringLiteral("xxx.htm");
const QString askLarge = QStringLiteral("这个范围将在下载列表中加入 %1 个链接，确定要加入吗？");
const QString fromBox = QStringLiteral("“从：”框");
const QString toBox = QStringLiteral("“到：”框");
const QString notANumber = QStringLiteral("%1只能填入%2到%3之间的数字！");
// Chained arg calls fill the lowest marker left, so the order has to stay: links wanted, room
// left, then the box to change.
const QString tooMany =
    QStringLiteral("这个范围有 %1 个链接，下载列表最多还能加入 %2 个这样的链接，请改小%3中的数字！");
const QString adding = QStringLiteral("正在加入链接……");
}  // namespace text

// The question comes above this number, not at it: 1,000,000 links go in unasked, 1,000,001 are
// asked about.
constexpr qint64 largeGeneration = 1'000'000;
}  // namespace

QLineEdit* generatorBox(QWidget* parent, const char* name, const QString& text, int width)
{
    auto* edit = named(new QLineEdit(text, parent), name);
    edit->setFixedWidth(width);
    return edit;
}

int widthToShow(const QLineEdit* box, const QString& text)
{
    // As QLineEdit sizes itself: the text, its cursor and its side margins, inside the frame.
    constexpr int sideMargins = 2 * 2;
    // A text 180 pixels wide in a box without text margins gives a content width of 180 + 4 + 1 =
    // 185, to which the style adds its frame. The height is passed because the style takes a whole
    // size; the caller gets the width alone.
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    const QSize content(box->fontMetrics().horizontalAdvance(text) + sideMargins + 1, box->fontMetrics().height());
    const QMargins margins = box->textMargins();
    return box->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &frame, content.grownBy({margins.left(), 0, margins.right(), 0}), box)
        .width();
}

void mirror(QLabel* copy, QLineEdit* source)
{
    // The width and the present text are copied once, as the connection reports later changes of
    // the text alone. A box must therefore have its final width before it is mirrored, or the two
    // rows no longer line up.
    copy->setFixedWidth(source->width());
    copy->setText(source->text());
    QObject::connect(source, &QLineEdit::textChanged, copy, &QLabel::setText);
}

QString prefixFromClipboard(const QString& designPrefix)
{
    // Read once while the dialog is being built, so a later copy does not reach the box. A usable
    // clip is taken whole, with no trimming here.
    const QString clip = QGuiApplication::clipboard()->text();
    return usableAsUrlPrefix(clip) ? clip : designPrefix;
}

std::optional<qint64> numberInBox(QWidget* dialog, QLineEdit* box, const QString& boxName, qint64 min, qint64 max)
{
    // The bounds go into the test, so a text that is no number and a number out of range end in
    // the same message, which states both bounds.
    if (const auto n = wholeNumber(box->text(), min, max))
        return n;
    messages::error(dialog, text::notANumber.arg(boxName).arg(min).arg(max));
    box->setFocus();
    box->selectAll();
    return std::nullopt;
}

bool addRange(QWidget* dialog, const NumberedLinks& links, QLineEdit* box, const QString& boxName)
{
    DownloadList& list = listOwner->list;
    // Kept in 64 bits because the boxes of the one-number dialog allow -2147483648 to 2147483647,
    // about 4.29 billion numbers at step 1, more than an int holds.
    const qint64 count = links.count();
    // With a capacity of 1000 and 950 items in the list, room is 50 and a range of 100 is refused.
    // A list already past its capacity gives 0, so the message shows no negative number.
    const qint64 room = std::max<qint64>(listCapacity(links) - list.count(), 0);
    if (count > room) {
        messages::error(dialog, text::tooMany.arg(count).arg(room).arg(boxName));
        box->setFocus();
        box->selectAll();
        return false;
    }
    // Comes after the refusal, so the user is not asked to confirm a range that cannot go in.
    if (count > largeGeneration && !messages::ask(dialog, text::askLarge.arg(count)))
        return false;
    // A range that fits in the list counts in int, as the bar does.
    QProgressDialog progress(text::adding, dialogparts::cancel, 0, int(count), dialog);
    // A modal progress dialog handles pending events inside setValue. Without that a click on
    // cancel would go unnoticed while the loop runs.
    progress.setWindowModality(Qt::WindowModal);
    progress.setWindowTitle(dialog->windowTitle());
    // Without this the bar would wait out Qt's default delay before it shows.
    progress.setMinimumDuration(0);
    bool complete = true;
    addNumberedLinks(list, links, [&](qint64 done, qint64) {
        progress.setValue(int(done));
        // Read after setValue, which has just handled the waiting clicks. The value is handed back
        // to addNumberedLinks and also kept, so that a cancel makes addRange return false.
        complete = !progress.wasCanceled();
        return complete;
    });
    return complete;
}

MakeLinks::MakeLinks(QWidget* parent)
    : QDialog(parent), text1_(generatorBox(this, "Text1", prefixFromClipboard(text::prefix), 200)),
      text2_(generatorBox(this, "Text2", QStringLiteral("1"), 60)),
      text3_(generatorBox(this, "Text3", text::suffix, 100)),
      text4_(generatorBox(this, "Text4", QStringLiteral("100"), 60)),
      text5_(generatorBox(this, "Text5", QString(), 200)), text6_(generatorBox(this, "Text6", QStringLiteral("1"), 60)),
      check1_(named(new QCheckBox(text::padded, this), "Check1"))
{
    setObjectName(QStringLiteral("MakeLinks"));
    setWindowTitle(text::caption);
    text2_->setToolTip(text::numbersOnly);
    text4_->setToolTip(text::numbersOnly);
    // Label2 and Label3 repeat the prefix and suffix, so the second row reads as the last address.
    auto* label2 = named(new ElidedLabel(this), "Label2");
    auto* label3 = named(new ElidedLabel(this), "Label3");
    mirror(label2, text1_);
    mirror(label3, text3_);
    // setText emits textChanged again and so re-enters this handler; the comparison ends that as
    // soon as correctedStep returns its argument unchanged.
    connect(text6_, &QLineEdit::textChanged, this, [this](const QString& s) {
        if (const QString corrected = correctedStep(s); corrected != s)
            text6_->setText(corrected);
    });

    auto* command1 = named(new QPushButton(text::add, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &MakeLinks::generate);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(text::from, this), 0, 0);
    layout->addWidget(text1_, 0, 1);
    layout->addWidget(text2_, 0, 2);
    layout->addWidget(text3_, 0, 3);
    layout->addWidget(new QLabel(text::to, this), 1, 0);
    layout->addWidget(label2, 1, 1);
    layout->addWidget(text4_, 1, 2);
    layout->addWidget(label3, 1, 3);
    layout->addWidget(new QLabel(text::linkName, this), 2, 0);
    layout->addWidget(text5_, 2, 1);
    layout->addWidget(check1_, 2, 2, 1, 2);
    layout->addWidget(new QLabel(text::step, this), 3, 0);
    layout->addWidget(text6_, 3, 1, Qt::AlignLeft);
    layout->addWidget(named(new QLabel(text::note, this), "Label1"), 4, 0, 1, 4);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 5, 0, 1, 4);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MakeLinks::generate()
{
    const qint64 lo = std::numeric_limits<qint32>::min();
    const qint64 hi = std::numeric_limits<qint32>::max();
    const auto first = numberInBox(this, text2_, text::fromBox, lo, hi);
    if (!first)
        return;
    const auto last = numberInBox(this, text4_, text::toBox, lo, hi);
    if (!last)
        return;
    // The step box only ever holds a valid step.
    NumberedLinks links;
    links.prefix = text1_->text();
    // The last value is the number of characters typed in the “到：” box, so 100 gives 3. It comes
    // from the text and not from the number, so typed leading zeros count too.
    links.outer = {*first, *last, wholeNumber(text6_->text(), 1, hi).value_or(1), check1_->isChecked(),
                   int(text4_->text().size())};
    links.suffix = text3_->text();
    links.namePrefix = text5_->text();
    links.fallbackType = QStringLiteral("htm");
    if (addRange(this, links, text4_, text::toBox))
        accept();
}

}  // namespace quorvex
