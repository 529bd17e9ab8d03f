/*
 * Lets the user pick one of five conditions and checks or unchecks the items that meet it.
 * options_ and inputs_ are parallel arrays indexed 0 to 4, while option numbers and CheckField run
 * from 1 to 5, so the code converts between them by one. exec() restores the last condition, the
 * event filter and touched() keep the chosen option in step with the input being used, and apply()
 * runs the condition and stores it. The dialog stays open after a run unless the close-after box
 * is checked.
 */
#include "gui/tools/MakeCheck.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("指定打勾的条件");
const QString options[5] = {QStringLiteral("链接名称中含有："), QStringLiteral("网址中含有："),
                            QStringLiteral("文件类型为："), QStringLiteral("文件大小："), QStringLiteral("下载情况：")};
const QString fuzzy = QStringLiteral("(模糊匹配)");
const QString exact = QStringLiteral("(完全匹配)");
const QString closeAfter = QStringLiteral("勾选和取消勾选后关闭");
const QString check = QStringLiteral("勾选");
const QString uncheck = QStringLiteral("取消勾选");
const QString ok = QStringLiteral("OK!");
}  // namespace text

// NoInsert keeps typed text out of the drop-down entries, so pressing Enter doesn't extend the
// fixed choices.
QComboBox* editableCombo(QWidget* parent, const QString& name, const QStringList& entries)
{
    auto* combo = named(new QComboBox(parent), name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);  // the edit text starts empty
    return combo;
}
}  // namespace

MakeCheck::MakeCheck(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MakeCheck"));
    setWindowTitle(text::caption);
    // Made in the order of the form, which is the order of the keyboard focus: the dialog opens with
    // the focus on Option1, not on a drop-down that would select its condition.
    const QStringList entries[2] = {
        {itemtexts::sizeUnknown, itemtexts::sizeExistsUnknown, itemtexts::sizeMissing},
        {itemtexts::stateDownloaded, itemtexts::stateFailed, itemtexts::stateNotDownloaded}};
    constexpr int inputWidth = 130;
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 5; ++i) {
        options_[i] = named(new QRadioButton(text::options[i], this), QStringLiteral("Option%1").arg(i + 1));
        QWidget* box;
        if (i < 3) {
            box = inputs_[i] = named(new QLineEdit(this), QStringLiteral("Text%1").arg(i + 1));
        } else {
            // The combo numbers and entries are shifted from the row index: row 3 becomes Combo1
            // with entries[0], and row 4 becomes Combo2 with entries[1].
            QComboBox* combo = editableCombo(this, QStringLiteral("Combo%1").arg(i - 2), entries[i - 3]);
            connect(combo, &QComboBox::activated, this, [this, i] { options_[i]->setChecked(true); });
            box = combo;
            // The combo's own line edit is stored, so condition() and exec() can treat all five
            // inputs alike.
            inputs_[i] = combo->lineEdit();
        }
        box->setFixedWidth(inputWidth);
        // For the text boxes, box and inputs_[i] are the same object. Qt doesn't install the same
        // filter twice, so each event still arrives once; for the drop-downs both the combo and
        // its line edit are watched.
        box->installEventFilter(this);
        inputs_[i]->installEventFilter(this);
        layout->addWidget(options_[i], i, 0);
        layout->addWidget(box, i, 1);
        layout->addWidget(
            named(new QLabel(i < 2 ? text::fuzzy : text::exact, this), QStringLiteral("Label%1").arg(i + 1)), i, 2);
        // The type list is made right after Text3, which puts it there in the focus order; its
        // place in the grid is set later.
        if (i == 2)
            list1_ = named(new QListWidget(this), "List1");
    }
    check1_ = named(new QCheckBox(text::closeAfter, this), "Check1");
    label6_ = named(new QLabel(text::ok, this), "Label6");
    options_[0]->setChecked(true);
    list1_->setMaximumWidth(90);
    layout->addWidget(list1_, 0, 3, 5, 1);

    QFont big = label6_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() * 2);
    label6_->setFont(big);
    label6_->setStyleSheet(QStringLiteral("color: red;"));
    QSizePolicy keepPlace = label6_->sizePolicy();
    // The hidden label keeps its space. Otherwise the fixed-size dialog could change its size each
    // time "OK!" appears or goes.
    keepPlace.setRetainSizeWhenHidden(true);
    label6_->setSizePolicy(keepPlace);
    label6_->hide();

    auto* command1 = named(new QPushButton(text::check, this), "Command1");
    auto* command3 = named(new QPushButton(text::uncheck, this), "Command3");
    auto* command2 = named(new QPushButton(dialogparts::close, this), "Command2");
    QHBoxLayout* buttons = dialogparts::buttonRow({command1, command3, command2});
    // buttonRow() starts with a stretch, so inserting at 0 and 1 puts the check box and "OK!" at
    // the left end, with the buttons still at the right.
    buttons->insertWidget(0, check1_);
    buttons->insertWidget(1, label6_);
    layout->addLayout(buttons, 5, 0, 1, 4);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(list1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // An empty entry still selects the third condition but leaves the text in its box
        // unchanged.
        touched(3);
        if (!item->text().isEmpty())
            inputs_[2]->setText(item->text());
    });
    // Typing selects the condition and hides "OK!"; picking an entry (above) only selects it.
    connect(inputs_[3], &QLineEdit::textEdited, this, [this] { touched(4); });
    connect(inputs_[4], &QLineEdit::textEdited, this, [this] { touched(5); });
    // clicked comes from the user alone, so the setChecked() in exec() doesn't write the setting
    // back. The choice is saved at once, even if no condition is ever applied.
    connect(check1_, &QCheckBox::clicked, this, [](bool on) { settings::writeFlag(keys::checkCloseDialog, on); });
    connect(command1, &QPushButton::clicked, this, [this] { apply(true); });
    connect(command3, &QPushButton::clicked, this, [this] { apply(false); });
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);
}

int MakeCheck::exec()
{
    // An empty list leaves the design state: the kept condition would have nothing to act on.
    const DownloadList& list = listOwner->list;
    if (list.count() > 0) {
        // The entries are appended, so exec() is meant to run once per dialog object; a second run
        // would list the types again.
        list1_->addItems(distinctFileTypes(list));
        const QString kept = settings::read(keys::checkText);
        // When the stored option gives no field, Option1 stays selected and the kept text is not
        // used. Field 2, for example, selects options_[1] and fills inputs_[1], the URL condition.
        if (const auto field = fieldOfOption(settings::read(keys::checkOption))) {
            options_[int(*field) - 1]->setChecked(true);
            inputs_[int(*field) - 1]->setText(kept);
        }
        check1_->setChecked(settings::number(keys::checkCloseDialog) == 1);
    }
    return QDialog::exec();
}

bool MakeCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Text boxes select their condition when clicked, the drop-downs when they get the focus.
    for (int i = 0; i < 5; ++i) {
        const bool dropDown = i >= 3;
        const QEvent::Type trigger = dropDown ? QEvent::FocusIn : QEvent::MouseButtonPress;
        // A drop-down's line edit has the combo as its parent, so the focus may arrive at either
        // one and still select the same row. A press in Text2 matches i = 1 and calls touched(2).
        if (event->type() == trigger && (watched == inputs_[i] || (dropDown && watched == inputs_[i]->parent())))
            touched(i + 1);
    }
    // The event is only observed here and goes on to the base class, so the inputs still receive
    // their clicks and focus.
    return QDialog::eventFilter(watched, event);
}

// option counts from 1, unlike the index into options_.
void MakeCheck::touched(int option)
{
    label6_->hide();
    options_[option - 1]->setChecked(true);
}

CheckCondition MakeCheck::condition() const
{
    int option = 0;
    // The search stops at index 4 without testing it, so the last condition is the fallback and
    // the index stays in range. With the third button checked it stops at 2, giving CheckField(3)
    // and the text of inputs_[2].
    while (option < 4 && !options_[option]->isChecked())
        ++option;
    return {CheckField(option + 1), inputs_[option]->text()};
}

void MakeCheck::apply(bool on)
{
    label6_->hide();
    // The condition is stored and the counts are refreshed only when checkByCondition() returns
    // something to keep. The stored values come from that result, not from the widgets.
    if (const auto kept = checkByCondition(listOwner->list, condition(), on)) {
        settings::write(keys::checkOption, kept->option);
        settings::write(keys::checkText, kept->text);
        listOwner->refreshCounts();
    }
    // "OK!" appears after every run, whether or not a condition was kept. It stays until an input
    // is touched or the next run starts.
    label6_->show();
    if (check1_->isChecked())
        accept();
}

}  // namespace quorvex
