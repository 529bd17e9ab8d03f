/*
 * Carries out the main window's list-editing commands, which share one list and one window through
 * the command context. Commands that need input open a dialog through open(), which hands an
 * AfterDialog choice on to execListDialog; those that change the list directly call
 * refreshCounts() themselves afterwards. Several commands return early when there is nothing to
 * work on, before a dialog opens or the window title changes.
 */
#include "gui/tools/ListToolsCommands.h"

#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "gui/common/Messages.h"
#include "gui/probe/OpenUrl.h"
#include "gui/tools/AddressRep.h"
#include "gui/tools/ChangFileType.h"
#include "gui/tools/Copy.h"
#include "gui/tools/DelShuzi.h"
#include "gui/tools/Find.h"
#include "gui/tools/MakeCheck.h"
#include "gui/tools/MakeLinks.h"
#include "gui/tools/MakeLinks2.h"
#include "gui/tools/RepareLinkName.h"
#include "gui/tools/UpdateAddresses.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace quorvex {

namespace {
namespace text {
const QString removingDuplicates = QStringLiteral("正在清除重复项....");
const QString duplicatesRemoved = QStringLiteral("清除重复项完毕！");
const QString noneChecked = QStringLiteral("你选择的打勾项为零，无需修改！");
}  // namespace text
}  // namespace

// The given arguments come first and the window last, so a dialog opened here must take its parent
// as its last constructor argument: open<ChangFileType>(AfterDialog::Keep, 3) builds
// ChangFileType(3, window). The dialog is gone when the call returns; only the result code
// outlives it.
template <typename Dialog, typename... Args> int ListToolsCommands::open(AfterDialog after, Args&&... args)
{
    Dialog dialog(std::forward<Args>(args)..., context_.window);
    return execListDialog(context_, dialog, after);
}

void ListToolsCommands::checkSpecially()
{
    open<MakeCheck>(AfterDialog::RefreshCounts);
}

void ListToolsCommands::batchOne()
{
    open<MakeLinks>(AfterDialog::RefreshCounts);
}

void ListToolsCommands::batchTwo()
{
    open<MakeLinks2>(AfterDialog::RefreshCounts);
}

void ListToolsCommands::findByName()
{
    // Without a match, this method leaves the counts, the scroll position and the focus alone.
    if (open<Find>(AfterDialog::Keep) != QDialog::Accepted)
        return;
    context_.refreshCounts();
    context_.list.makeVisible(context_.list.currentIndex());
    listView_->setFocus();
}

void ListToolsCommands::removeItems(ItemProperty property)
{
    if (context_.list.count() == 0)
        return;
    // One change of the list: the view never shows it half cleaned.
    removeByProperty(context_.list, property);
    context_.refreshCounts();
}

void ListToolsCommands::removeDuplicates()
{
    // Fewer than two items cannot hold a duplicate, so neither the title nor a message announces a
    // clean-up.
    if (context_.list.count() < 2)
        return;
    context_.window->setWindowTitle(text::removingDuplicates);
    // The namespace must be spelled out: the bare name would find this member function, which
    // takes no list.
    quorvex::removeDuplicates(context_.list);
    context_.refreshCounts();
    context_.window->setWindowTitle(text::duplicatesRemoved);
    messages::information(context_.window, text::duplicatesRemoved);
}

void ListToolsCommands::removeByNameLength()
{
    open<DelShuzi>(AfterDialog::RefreshCounts);
}

void ListToolsCommands::removeAll()
{
    context_.list.clear();
    context_.refreshCounts();
}

void ListToolsCommands::copyUrl()
{
    // Without a selected item the clipboard is left as it was.
    const int selected = context_.list.selectedItem();
    if (selected == 0)
        return;
    const QString url = context_.list.item(selected).url();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(url);
    open<Copy>(AfterDialog::Keep, url);
}

void ListToolsCommands::pasteUrl()
{
    QString refusal;
    quorvex::pasteUrl(context_.list, QGuiApplication::clipboard()->text(), &refusal);
    // The counts are brought up to date whether or not there was a refusal, and before the error
    // box holds things up.
    context_.refreshCounts();
    if (!refusal.isEmpty())
        messages::error(context_.window, refusal);
}

void ListToolsCommands::openUrl()
{
    // 0 stands for no selected item, so the condition fetches the number and tests it in one go.
    if (const int selected = context_.list.selectedItem())
        openUrlInBrowser(context_.list.item(selected).url());
}

void ListToolsCommands::repairUrl()
{
    if (context_.list.count() == 0)
        return;
    open<AddressRep>(AfterDialog::Keep);
}

void ListToolsCommands::updateUrls()
{
    if (context_.list.count() == 0)
        return;
    open<UpdateAddresses>(AfterDialog::Keep);
}

void ListToolsCommands::trimNames()
{
    open<RepareLinkName>(AfterDialog::Keep);
}

void ListToolsCommands::changeFileType()
{
    // Counted before the dialog is built, because the dialog shows this number; at zero it would
    // offer a change that reaches nothing.
    const int checked = context_.list.counts().checked;
    if (checked == 0) {
        messages::error(context_.window, text::noneChecked);
        return;
    }
    open<ChangFileType>(AfterDialog::Keep, checked);
}

}  // namespace quorvex
