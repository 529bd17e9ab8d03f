/*
 * Counts the checked items before any dialog opens and hands that number to the format dialog,
 * which only displays it; the items are collected later.
 */
#include "gui/export/ExportCommands.h"

#include "core/list/DownloadList.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"
#include "gui/export/SaveStyle2.h"

namespace quorvex {

void ExportCommands::exportList()
{
    const int checked = context_.list.counts().checked;
    if (checked == 0) {
        messages::warning(context_.window, QStringLiteral("你选择的打勾项为零，没有必要输出清单！"));
        return;
    }
    SaveStyle2 dialog(checked, context_.window);
    execListDialog(context_, dialog, AfterDialog::Keep);
}

}  // namespace quorvex
