#pragma once

#include "core/store/RunReports.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

namespace quorvex {

class DownloadList;
namespace store {
class Database;
}

// "下载报告－Quorvex": the report of the last run (or of an earlier one) as a table that sorts by
// any column and filters by cause, with the count of each cause; the chosen items that did not
// arrive can be checked in the list for another run, or written as a links file.
class RunReportDialog : public QDialog {
    Q_OBJECT
public:
    RunReportDialog(store::Database& db, DownloadList& list, std::vector<store::ReportRun> runs,
                    QWidget* parent = nullptr);

private:
    void showRun();
    void showItems();
    // The selected rows' items, or every row shown when none is selected.
    std::vector<store::ReportItem> chosen() const;
    void rerun();
    void exportLinks();

    store::Database& db_;
    DownloadList& list_;
    const std::vector<store::ReportRun> runs_;
    std::vector<store::ReportItem> items_;  // the run's
    QComboBox* runBox_;
    QComboBox* causeBox_;
    QLabel* counts_;
    QTableWidget* table_;
};

}  // namespace quorvex
