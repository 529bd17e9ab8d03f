/*
 * Runs the dialog that edits URLs in the list reached through listOwner, either the selected
 * item's or those of the checked items. The constructor only builds and wires the widgets; exec()
 * then reads the selection, so the dialog has to be started through exec() for the old URL to
 * appear. Both changes act on the list at once and close the dialog with accept(), while the close
 * button rejects it without touching the list.
 */
#include "gui/tools/AddressRep.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemEdits.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("Quorvex－网址修理");
const QString single = QStringLiteral("单个修改：");
const QString oldUrl = QStringLiteral("原网址：");
const QString newUrl = QStringLiteral("修理后网址：");
const QString repair = QStringLiteral("修理");
const QString batch = QStringLiteral("批量修改：");
const QString find = QStringLiteral("将原网址中的字符：");
const QString replacement = QStringLiteral("替换为：");
const QString replaceAll = QStringLiteral("全部替换");
}  // namespace text
}  // namespace

// The widgets of the single change are children of single_, so disabling that one widget disables
// them all. Text3 and Text4 belong to the dialog itself and stay usable then.
AddressRep::AddressRep(QWidget* parent)
    : QDialog(parent), single_(new QWidget(this)), text1_(named(new QLineEdit(single_), "Text1")),
      text2_(named(new QLineEdit(single_), "Text2")), text3_(named(new QLineEdit(this), "Text3")),
      text4_(named(new QLineEdit(this), "Text4"))
{
    setObjectName(QStringLiteral("AddressRep"));
    setWindowTitle(text::caption);
    text1_->setReadOnly(true);
    text1_->setMinimumWidth(320);
    auto* command1 = named(new QPushButton(text::repair, single_), "Command1");
    auto* command3 = named(new QPushButton(text::replaceAll, this), "Command3");
    auto* command2 = named(new QPushButton(dialogparts::close, this), "Command2");
    connect(command1, &QPushButton::clicked, this, &AddressRep::repair);
    connect(command3, &QPushButton::clicked, this, [this] {
        // Equal texts would change nothing; the dialog stays for another try.
        if (text3_->text() == text4_->text())
            return;
        // The texts are passed on as typed, without trimming, and the dialog closes whatever
        // number of URLs was changed.
        replaceInCheckedUrls(listOwner->list, text3_->text(), text4_->text());
        accept();
    });
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* singleLayout = new QGridLayout(single_);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    singleLayout->addWidget(named(new QLabel(text::single, single_), "Label6"), 0, 0, 1, 3);
    singleLayout->addWidget(new QLabel(text::oldUrl, single_), 1, 0);
    singleLayout->addWidget(text1_, 1, 1);
    singleLayout->addWidget(new QLabel(text::newUrl, single_), 2, 0);
    singleLayout->addWidget(text2_, 2, 1);
    singleLayout->addWidget(command1, 2, 2);

    auto* layout = new QGridLayout(this);
    layout->addWidget(single_, 0, 0, 1, 3);
    layout->addWidget(named(new QLabel(text::batch, this), "Label3"), 1, 0, 1, 3);
    layout->addWidget(new QLabel(text::find, this), 2, 0);
    layout->addWidget(text3_, 2, 1);
    layout->addWidget(new QLabel(text::replacement, this), 3, 0);
    layout->addWidget(text4_, 3, 1);
    layout->addWidget(command3, 3, 2);
    layout->addWidget(command2, 4, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int AddressRep::exec()
{
    // selectedItem() gives 0 when nothing is selected, so the number serves as the condition as
    // well. In that case Text1 stays empty and the single change is switched off.
    const DownloadList& list = listOwner->list;
    if (const int selected = list.selectedItem())
        text1_->setText(list.item(selected).url());
    else
        single_->setEnabled(false);
    return QDialog::exec();
}

void AddressRep::repair()
{
    DownloadList& list = listOwner->list;
    // The selection is read again rather than kept from exec(). With 0 the && stops before
    // repairUrl() is called, and when repairUrl() returns false the dialog stays open with the
    // text still in place.
    const int selected = list.selectedItem();
    if (selected && repairUrl(list, selected, text2_->text()))
        accept();
}

}  // namespace quorvex
