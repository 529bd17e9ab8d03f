/*
 * Collects what to look for, where and how, and runs the search on the list reached through
 * listOwner. The target, the match kind and the search text are kept up to date by the signal
 * handlers while the user works, whereas the choice between first and all is read from Option5
 * only at the start. start() uses these values and closes the dialog only when something was
 * found.
 */
#include "gui/tools/Find.h"

#include "core/list/DownloadList.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("查找－Quorvex");
const QString what = QStringLiteral("查找内容");
const QString findName = QStringLiteral("查找链接名称");
const QString nameIs = QStringLiteral("链接名称为：");
const QString findUrl = QStringLiteral("查找网址");
const QString urlIs = QStringLiteral("网址为：");
const QString how = QStringLiteral("查找方式");
const QString exact = QStringLiteral("完全匹配");
const QString partial = QStringLiteral("部分匹配");
const QString show = QStringLiteral("显示方式");
const QString first = QStringLiteral("仅显示第一项");
const QString all = QStringLiteral("显示所有项");
const QString start = QStringLiteral("开始查找");
const QString nothing = QStringLiteral("没有您要查找的内容！");
}  // namespace text

// Makes a named radio button. The parent matters: Qt makes radio buttons exclusive among those
// with the same parent, so each group box keeps its own choice.
QRadioButton* option(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QRadioButton(caption, parent), name);
}
}  // namespace

Find::Find(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(text::caption);

    auto* what = new QGroupBox(text::what, this);
    auto* option1 = option(what, "Option1", text::findName);
    auto* text1 = named(new QLineEdit(what), "Text1");
    auto* option2 = option(what, "Option2", text::findUrl);
    auto* text2 = named(new QLineEdit(what), "Text2");
    // setChecked() doesn't emit clicked, so the handlers below don't run for the preset buttons.
    // The presets of Option1 and Option3 must therefore agree with the initial values of target_
    // and match_ in the class, LinkName and Exact.
    option1->setChecked(true);
    auto* whatLayout = new QGridLayout(what);
    whatLayout->addWidget(option1, 0, 0, 1, 2);
    whatLayout->addWidget(new QLabel(text::nameIs, what), 1, 0);
    whatLayout->addWidget(text1, 1, 1);
    whatLayout->addWidget(option2, 2, 0, 1, 2);
    whatLayout->addWidget(new QLabel(text::urlIs, what), 3, 0);
    whatLayout->addWidget(text2, 3, 1);
    text1->setMinimumWidth(240);

    auto* how = new QGroupBox(text::how, this);
    auto* option3 = option(how, "Option3", text::exact);
    auto* option4 = option(how, "Option4", text::partial);
    option3->setChecked(true);
    auto* howLayout = new QVBoxLayout(how);
    howLayout->addWidget(option3);
    howLayout->addWidget(option4);

    auto* show = new QGroupBox(text::show, this);
    auto* option6 = option(show, "Option6", text::first);
    // Kept as a member because start() reads it directly; Option6 needs no handler, being simply
    // the case where this one is unchecked.
    option5_ = option(show, "Option5", text::all);
    option6->setChecked(true);
    auto* showLayout = new QVBoxLayout(show);
    showLayout->addWidget(option6);
    showLayout->addWidget(option5_);

    auto* command1 = named(new QPushButton(text::start, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(what, 0, 0, 1, 2);
    layout->addWidget(how, 1, 0);
    layout->addWidget(show, 1, 1);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 2, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Typing into the box of the target not chosen leaves the search text as it is.
    connect(option1, &QRadioButton::clicked, this, [this, text1] {
        target_ = FindTarget::LinkName;
        searchText_ = text1->text();
    });
    // Choosing a target also takes over what its box already holds. For example, with Option1
    // chosen, typing "abc" in Text1 and then "def" in Text2 leaves searchText_ at "abc"; clicking
    // Option2 then makes it "def" and the target Url.
    connect(option2, &QRadioButton::clicked, this, [this, text2] {
        target_ = FindTarget::Url;
        searchText_ = text2->text();
    });
    connect(text1, &QLineEdit::textChanged, this, [this, option1](const QString& s) {
        if (option1->isChecked())
            searchText_ = s;
    });
    connect(text2, &QLineEdit::textChanged, this, [this, option2](const QString& s) {
        if (option2->isChecked())
            searchText_ = s;
    });
    connect(option3, &QRadioButton::clicked, this, [this] { match_ = FindMatch::Exact; });
    connect(option4, &QRadioButton::clicked, this, [this] { match_ = FindMatch::Partial; });
    connect(command1, &QPushButton::clicked, this, &Find::start);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);
    // The first letters typed go into the text to find.
    text1->setFocus();
}

void Find::start()
{
    DownloadList& list = listOwner->list;
    // With nothing to search for or nothing to search in, the click has no effect: no message
    // appears and the dialog stays open.
    if (searchText_.isEmpty() || list.count() == 0)
        return;
    const FindShow show = option5_->isChecked() ? FindShow::All : FindShow::First;
    // A result of 0 means no match. The dialog then stays open with its input, so the user can
    // change the text and try again; ListToolsCommands::findByName() relies on Accepted meaning
    // that something was found.
    if (findItems(list, searchText_, target_, match_, show) == 0) {
        messages::information(this, text::nothing);
        return;
    }
    accept();
}

}  // namespace quorvex
