/*
 * Removes items from the list reached through listOwner by the length of their link names. The
 * constructor lets the user choose a direction and type a number; remove() turns the text into a
 * limit, applies it and closes the dialog. Input that gives no limit is reported and keeps the
 * dialog open.
 */
#include "gui/tools/DelShuzi.h"

#include "core/list/Cleaning.h"
#include "core/list/DownloadList.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("清除指定字数的链接－Quorvex");
const QString atMost = QStringLiteral("清除链接名称在几个字(包括这个数)以下的链接：");
const QString atLeast = QStringLiteral("清除链接名称在几个字(包括这个数)以上的链接：");
const QString count = QStringLiteral("字数：");
const QString note = QStringLiteral("(每个中文字算一个字)");
const QString notANumber = QStringLiteral("必需是数字！");
}  // namespace text
}  // namespace

DelShuzi::DelShuzi(QWidget* parent)
    : QDialog(parent), option1_(named(new QRadioButton(text::atMost, this), "Option1")),
      text1_(named(new QLineEdit(this), "Text1"))
{
    setObjectName(QStringLiteral("DelShuzi"));
    setWindowTitle(text::caption);
    auto* option2 = named(new QRadioButton(text::atLeast, this), "Option2");
    // The two radio buttons share the dialog as parent, so Qt keeps them exclusive. That is why
    // only Option1 is a member: when it is unchecked, Option2 is the choice.
    option1_->setChecked(true);
    text1_->setFixedWidth(60);
    auto* command1 = named(new QPushButton(dialogparts::ok, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, &DelShuzi::remove);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(option1_, 0, 0, 1, 3);
    layout->addWidget(option2, 1, 0, 1, 3);
    layout->addWidget(new QLabel(text::count, this), 2, 0);
    layout->addWidget(text1_, 2, 1);
    layout->addWidget(new QLabel(text::note, this), 2, 2);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 3, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DelShuzi::remove()
{
    // The input is tested before the list, so bad input is reported even when the list is empty.
    // The test asks whether a limit came back, not whether it is zero.
    const auto limit = nameLengthLimit(text1_->text());
    if (!limit) {
        messages::error(this, text::notANumber);
        return;
    }
    DownloadList& list = listOwner->list;
    if (list.count() > 0) {
        // The last argument chooses the direction. With 5 typed, Option1 passes true for names of
        // up to 5 characters, and Option2 passes false for names of 5 or more.
        removeByNameLength(list, *limit, option1_->isChecked());
        listOwner->refreshCounts();
    }
    accept();
}

}  // namespace quorvex
