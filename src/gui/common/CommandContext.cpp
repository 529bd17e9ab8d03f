/*
 * Publishes the caller's context before the dialog's event loop starts, so that code run from the
 * dialog can find the list through listOwner.
 */
#include "gui/common/CommandContext.h"

#include "gui/common/WholeTitle.h"

#include <QDialog>

namespace quorvex {

const CommandContext* listOwner = nullptr;

int execListDialog(const CommandContext& context, QDialog& dialog, AfterDialog after)
{
    listOwner = &context;
    showWholeTitle(&dialog);
    const int result = dialog.exec();
    if (after == AfterDialog::RefreshCounts && context.refreshCounts)
        context.refreshCounts();
    return result;
}

}  // namespace quorvex
