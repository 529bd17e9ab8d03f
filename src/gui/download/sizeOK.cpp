/*
 * Lets the user settle a clash of equal files by two separate answers: a standing rule, held by
 * the radio buttons, and what to do this time, held in sameFilePolicy_. The constructor fills both
 * from the caller's choice, the button handlers change the second and hide the dialog, and ask()
 * puts the two together once the event loop has ended.
 */
#include "gui/download/sizeOK.h"

#include "gui/common/Named.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("操作确认");
const QString label1 = QStringLiteral("已经下载的文件和当前文件的文件名和文件大小都相同");
const QString option1 = QStringLiteral("总是自动重命名");
const QString option2 = QStringLiteral("总是跳过");
const QString option3 = QStringLiteral("总是询问我：");
const QString rename = QStringLiteral("重命名");
const QString skip = QStringLiteral("跳过");
const QString ok = QStringLiteral("确定");
}  // namespace text
}  // namespace

// The radio buttons have the dialog itself as their common parent, which is what makes Qt keep
// them mutually exclusive.
sizeOK::sizeOK(const SameFileChoice& current, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint),
      option1_(named(new QRadioButton(text::option1, this), "Option1")),
      option2_(named(new QRadioButton(text::option2, this), "Option2")),
      option3_(named(new QRadioButton(text::option3, this), "Option3")), sameFilePolicy_(current.leaveUnmoved)
{
    setObjectName(QStringLiteral("sizeOK"));
    setWindowTitle(text::caption);
    setModal(true);

    auto* label1 = named(new QLabel(text::label1, this), "Label1");
    switch (current.option) {
    case SameFileOption::AlwaysRename:
        option1_->setChecked(true);
        break;
    case SameFileOption::AlwaysSkip:
        option2_->setChecked(true);
        break;
    case SameFileOption::AlwaysAsk:
        option3_->setChecked(true);
        break;
    }

    auto* command2 = named(new QPushButton(text::rename, this), "Command2");
    auto* command3 = named(new QPushButton(text::skip, this), "Command3");
    auto* command1 = named(new QPushButton(text::ok, this), "Command1");
    command1->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0, 1, 3);
    grid->addWidget(option1_, 1, 0, 1, 3);
    grid->addWidget(option2_, 2, 0, 1, 3);
    grid->addWidget(option3_, 3, 0);
    grid->addWidget(command2, 3, 1);
    grid->addWidget(command3, 3, 2);
    grid->addWidget(command1, 4, 2);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Hiding a dialog ends its exec(). The rename and skip buttons leave the radio buttons alone,
    // so a one-time answer can go with any rule.
    connect(command2, &QPushButton::clicked, this, [this] {
        sameFilePolicy_ = false;
        hide();
    });
    connect(command3, &QPushButton::clicked, this, [this] {
        sameFilePolicy_ = true;
        hide();
    });
    // OK keeps sameFilePolicy_ as it was, here the caller's leaveUnmoved.
    connect(command1, &QPushButton::clicked, this, &QWidget::hide);
}

SameFileChoice sizeOK::ask()
{
    // The result code is ignored: closing the window also returns the radio button chosen by then.
    exec();
    // With the third button checked, option keeps the value a new SameFileChoice starts with.
    SameFileChoice choice;
    choice.leaveUnmoved = sameFilePolicy_;
    if (option1_->isChecked())
        choice.option = SameFileOption::AlwaysRename;
    else if (option2_->isChecked())
        choice.option = SameFileOption::AlwaysSkip;
    return choice;
}

}  // namespace quorvex
