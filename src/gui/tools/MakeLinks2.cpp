/*
 * Builds links around two numbers, one link for a pair, with the boxes and adding steps of the
 * one-number dialog. The constructor lays the parts of an address out in columns, with the start
 * of both counters in the upper row and their end in the lower. generate checks the four number
 * boxes before it builds anything, makes the first pair the outer counter and the second pair the
 * inner one, and closes the dialog when addRange reports success.
 */
#include "gui/tools/MakeLinks2.h"

#include "core/list/NumberedLinks.h"
#include "gui/common/CommandContext.h"
#include "gui/common/ElidedLabel.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"
#include "gui/tools/MakeLinks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("定制链接-2");
const QString from = QStringLiteral("从：");
const QString to = QStringLiteral("到：");
const QString linkName = QStringLiteral("链接名称：");
const QString padded = QStringLiteral("数字格式类似：001");
const QString numbersOnly = QStringLiteral("只能填入数字");
const QString firstFromBox = QStringLiteral("第一个数字的“从：”框");
const QString firstToBox = QStringLiteral("第一个数字的“到：”框");
const QString secondFromBox = QStringLiteral("第二个数字的“从：”框");
const QString secondToBox = QStringLiteral("第二个数字的“到：”框");
const QString add = QStringLiteral("加入链接表");
const QString prefix = QStringLiteral("http://www.xxx.com/xxx.asp?ID=");
const QString middle = QStringLiteral("&xxx=");
const QString suffix = QStringLiteral("xxx");
}  // namespace text
}  // namespace

// Tab visits the boxes in the order they are created, so the “到：” box of a counter comes right
// after its “从：” box, though it stands in the row below. The order of the members in the class
// decides this, not the order of the list here.
MakeLinks2::MakeLinks2(QWidget* parent)
    : QDialog(parent), text1_(generatorBox(this, "Text1", prefixFromClipboard(text::prefix), 200)),
      text6_(generatorBox(this, "Text6", QStringLiteral("1"), 50)),
      text7_(generatorBox(this, "Text7", QStringLiteral("100"), 50)),
      text8_(generatorBox(this, "Text8", text::middle, 70)),
      text2_(generatorBox(this, "Text2", QStringLiteral("1"), 50)),
      text4_(generatorBox(this, "Text4", QStringLiteral("100"), 50)),
      text3_(generatorBox(this, "Text3", text::suffix, 70)), text5_(generatorBox(this, "Text5", QString(), 200)),
      check2_(named(new QCheckBox(text::padded, this), "Check2")),
      check1_(named(new QCheckBox(text::padded, this), "Check1"))
{
    setObjectName(QStringLiteral("MakeLinks2"));
    setWindowTitle(text::caption);
    // The prefix box shows its own sample whole.
    text1_->setFixedWidth(std::max(text1_->width(), widthToShow(text1_, text::prefix)));
    text2_->setToolTip(text::numbersOnly);
    text4_->setToolTip(text::numbersOnly);
    // The second row repeats the fixed texts, so it reads as the last address.
    auto* label2 = named(new ElidedLabel(this), "Label2");
    auto* label6 = named(new ElidedLabel(this), "Label6");
    auto* label3 = named(new ElidedLabel(this), "Label3");
    // text1_ may just have been widened, and mirror copies the width once, so it has to run after
    // that.
    mirror(label2, text1_);
    mirror(label6, text8_);
    mirror(label3, text3_);

    auto* command1 = named(new QPushButton(text::add, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &MakeLinks2::generate);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    // The check boxes stand over the counters they belong to: check2_ starts in column 2 with the
    // first number, check1_ in column 4 with the second. generate pairs them the same way.
    layout->addWidget(check2_, 0, 2, 1, 2);
    layout->addWidget(check1_, 0, 4, 1, 2);
    // Both rows list the same columns in the same order. Grid row 0 holds the check boxes and grid
    // column 0 the captions, hence the + 1 on both: rows[1][3], which is text4_, lands in row 2,
    // column 4.
    QWidget* const rows[2][5] = {{text1_, text6_, text8_, text2_, text3_}, {label2, text7_, label6, text4_, label3}};
    layout->addWidget(new QLabel(text::from, this), 1, 0);
    layout->addWidget(new QLabel(text::to, this), 2, 0);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            layout->addWidget(rows[row][column], row + 1, column + 1);
    }
    layout->addWidget(new QLabel(text::linkName, this), 3, 0);
    layout->addWidget(text5_, 3, 1);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 4, 0, 1, 6);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MakeLinks2::generate()
{
    // The four numbers are 16-bit: a value outside is told, never wrapped.
    struct Box {
        QLineEdit* edit;
        // A reference is enough, as the names are namespace constants that outlive the call.
        const QString& name;
    };
    const Box boxes[4] = {{text6_, text::firstFromBox},
                          {text7_, text::firstToBox},
                          {text2_, text::secondFromBox},
                          {text4_, text::secondToBox}};
    qint64 numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        // 32768 is refused with both bounds in the message. The boxes after the refused one are
        // not looked at until the next click.
        const auto n = numberInBox(this, boxes[i].edit, boxes[i].name, -32768, 32767);
        if (!n)
            return;
        numbers[i] = *n;
    }
    NumberedLinks links;
    links.prefix = text1_->text();
    // Both counters step by 1 and take their width from the text of their own “到：” box, so 1 to
    // 100 gives 3.
    links.outer = {numbers[0], numbers[1], 1, check2_->isChecked(), int(text7_->text().size())};
    links.middle = text8_->text();
    // Must be set before the sizes are compared below, which reads through links.inner. Two
    // counters from 1 to 100 make 100 × 100 = 10,000 links.
    links.inner = Counter{numbers[2], numbers[3], 1, check1_->isChecked(), int(text4_->text().size())};
    links.suffix = text3_->text();
    links.namePrefix = text5_->text();
    // A range too large is told at the end of the longer counter.
    const Box& end = links.outer.size() >= links.inner->size() ? boxes[1] : boxes[3];
    // With 1 to 100 first and 1 to 500 second, a refusal points at the second “到：” box; counters
    // of equal size point at the first.
    if (addRange(this, links, end.edit, end.name))
        accept();
}

}  // namespace quorvex
