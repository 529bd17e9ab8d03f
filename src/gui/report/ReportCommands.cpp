/*
 * Opens the report dialog on the stored runs, after turning away a closed database, a failed read
 * and an empty history, each with its own message.
 */
#include "gui/report/ReportCommands.h"

#include "core/store/Database.h"
#include "core/store/RunReports.h"
#include "gui/common/Messages.h"
#include "gui/report/RunReportDialog.h"

namespace quorvex {

namespace {
const QString noReport = QStringLiteral("还没有下载报告：下载结束后，每一项的结果和原因都记在这里。");
}

void ReportCommands::viewReport()
{
    store::Database& db = context_.db;
    if (!db.isOpen())
        return messages::error(context_.window, db.lastError().text());
    auto runs = store::readReportRuns(db);
    if (!runs)
        return messages::error(context_.window, db.lastError().text());
    if (runs->empty())
        return messages::information(context_.window, noReport);
    // The dialog takes over the runs read above, so its choice of runs stays fixed while it is
    // open.
    RunReportDialog dialog(db, context_.list, std::move(*runs), context_.window);
    execListDialog(context_, dialog, AfterDialog::RefreshCounts);
}

}  // namespace quorvex
