/*
 * Builds a dialog with a box for pasted addresses and gives them to the items of the main window's
 * list. update() first matches the whole text against the list; only when nothing is refused and
 * at least one item matches does it apply the addresses, report the result and close. Otherwise it
 * shows a message and stays open with the text in place, so that the user can correct it.
 */
#include "gui/tools/UpdateAddresses.h"

#include "core/list/NewAddresses.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("更新网址－Quorvex");
const QString hint = QStringLiteral("粘贴新的网址，每行一个（可在制表符后跟链接名称）。\n"
                                    "每个网址交给文件名相同的项，没有时交给链接名称相同的项；已下载的部分从新网址继续。");
const QString update = QStringLiteral("更新");
const QString updated = QStringLiteral("已为 %1 项更新网址。");
const QString unmatched = QStringLiteral("\n%1 行没有对应的项（或对应多项）：\n");
const QString none = QStringLiteral("没有与这些网址对应的项。");
}  // namespace text

// The lines no item took, as many as a message box shows.
QString someLines(const QStringList& lines)
{
    // With 13 lines left over, the first 10 are shown and "…" follows; with exactly 10 there is no
    // "…".
    constexpr qsizetype shown = 10;
    QString said = lines.mid(0, shown).join(u'\n');
    if (lines.size() > shown)
        said += QStringLiteral("\n…");
    return said;
}
}  // namespace

UpdateAddresses::UpdateAddresses(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateAddresses"));
    setWindowTitle(text::caption);
    auto* hint = new QLabel(text::hint, this);
    hint->setWordWrap(true);
    text1_ = named(new QPlainTextEdit(this), "Text1");
    text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* command1 = named(new QPushButton(text::update, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    // Enter in the text box still starts a new line; the default button answers it only when the
    // focus is elsewhere.
    command1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(command1);
    buttons->addWidget(command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(text1_, 1);
    layout->addLayout(buttons);
    resize(620, 360);
    connect(command1, &QPushButton::clicked, this, &UpdateAddresses::update);
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);
}

void UpdateAddresses::update()
{
    DownloadList& list = listOwner->list;
    const AddressMatch match = matchNewAddresses(list, text1_->toPlainText());
    if (!match.refused.isEmpty())
        return messages::warning(this, match.refused);
    if (match.updates.empty())
        return messages::information(this, text::none);
    // The call inside arg() is what changes the list; its return value becomes the number in the
    // message.
    QString said = text::updated.arg(giveNewAddresses(list, match.updates));
    if (!match.unmatched.isEmpty())
        said += text::unmatched.arg(match.unmatched.size()) + someLines(match.unmatched);
    messages::information(this, said);
    accept();
}

}  // namespace quorvex
