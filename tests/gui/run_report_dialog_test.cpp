/*
 * Drives the run report dialog through the window's own menu action, over a database and a list
 * filled with a known run. The fixture stores two runs and puts the items of the later one in the
 * list. A test hands its work to withDialog, which hooks the watcher, triggers the menu and runs
 * the work while the dialog is modal. Message boxes that come up meanwhile gather in the watcher's
 * messages and are checked once the dialog is closed. The runs have to be stored before the menu
 * is triggered, or there is no report to open.
 */
#include "Control.h"
#include "QtPrint.h"
#include "DialogWatcher.h"
#include "ReportRows.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/base/TextFile.h"
#include "core/list/ItemTexts.h"
#include "core/store/RunReports.h"
#include "gui/report/RunReportDialog.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace quorvex;
using test::control;
using test::DialogWatcher;

namespace {
// An hour before midnight, so a run of 3600 seconds ends on the next date and its caption has to
// show two different days.
const QDateTime night = QDateTime(QDate(2024, 5, 1), QTime(23, 0));

// The window whose list holds the items of a run it reported: two arrived, three did not.
class RunReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The byte counts order differently as text and as numbers: "20" comes before "5" as text,
        // 5 before 20 as numbers. Two rows share the cause Expired, so a filter on it leaves more
        // than one row to sort.
        const struct {
            const char* name;
            const QString& state;
            Cause cause;
            qint64 bytes;
        } rows[] = {
            {"甲", itemtexts::stateDownloaded, Cause::None, 300},
            {"乙", itemtexts::stateFailed, Cause::Expired, 20},
            {"丙", itemtexts::stateFailed, Cause::NotFound, 0},
            {"丁", itemtexts::stateDownloaded, Cause::Skipped, 1000},
            {"戊", itemtexts::stateFailed, Cause::Expired, 5},
        };
        std::vector<NewItem> added;
        for (const auto& r : rows) {
            store::ReportItem item = test::reportItem(QString::fromUtf8(r.name), r.state, r.cause, night);
            item.bytes = r.bytes;
            items.push_back(item);
            added.push_back({item.key, item.linkName, item.url, "iso"});
        }
        // Stored first, so it becomes run 1 and the night's run becomes run 2. It holds one item
        // only, which makes a switch of runs easy to tell.
        store::ReportRun earlier;
        earlier.started = night.addDays(-1);
        earlier.ended = earlier.started.addSecs(60);
        ASSERT_TRUE(store::writeRunReport(window.state().db, earlier, {items[0]}));
        store::ReportRun run;
        run.started = night;
        run.ended = night.addSecs(3600);
        ASSERT_TRUE(store::writeRunReport(window.state().db, run, items));
        window.state().list.addMany(added);
        // All five start checked, so the rerun test also shows that items not chosen lose their
        // check.
        window.state().list.setAllChecks(true);
    }

    // Opens the report from the menu and lets the test work in it.
    void withDialog(const std::function<void(RunReportDialog*)>& work)
    {
        // Without this flag a menu action that opens nothing would pass, as the checks in work
        // would not run at all.
        bool shown = false;
        watcher.onDialog = [&](QDialog* dialog) {
            // The export's file dialog arrives through the same hook, nested inside work, while
            // the report is still open.
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                files->selectFile(saveAs);
                // QFileDialog declares accept as protected while QDialog has it public; the call
                // is virtual and still reaches the file dialog's own version.
                return static_cast<QDialog*>(files)->accept();
            }
            auto* report = qobject_cast<RunReportDialog*>(dialog);
            ASSERT_NE(report, nullptr);
            shown = true;
            work(report);
            if (report->isVisible())
                report->reject();
        };
        control<QAction>(&window, "menuViewReport")->trigger();
        EXPECT_TRUE(shown);
    }

    // Gives the texts in the order shown. It goes by rowCount, which includes hidden rows, so the
    // filter has to take rows out of the table for the tests to pass.
    static QStringList column(QTableWidget* table, int c)
    {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            texts << table->item(r, c)->text();
        return texts;
    }

    test::TestWindow window;
    DialogWatcher watcher;
    std::vector<store::ReportItem> items;
    QString saveAs;
};
}  // namespace

// Stands outside the fixture, whose SetUp would store two reports.
TEST(RunReportDialogEmptyTest, NoReportYetIsSaid)
{
    test::TestWindow window;
    DialogWatcher watcher;
    window.findChild<QAction*>(QStringLiteral("menuViewReport"))->trigger();
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_TRUE(watcher.messages[0].text.startsWith(QStringLiteral("还没有下载报告")));
}

TEST_F(RunReportDialogTest, ShowsTheLastRunSortedAndFilteredByCauseWithItsCounts)
{
    withDialog([&](RunReportDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("下载报告－Quorvex"));
        auto* runs = control<QComboBox>(d, "ComboRun");
        ASSERT_EQ(runs->count(), 2);
        // The skipped item "丁" counts among the two that arrived, since its state is downloaded;
        // by cause it is counted apart.
        EXPECT_EQ(runs->currentText(), QStringLiteral("第 2 次  2024-05-01 23:00:00 至 2024-05-02 00:00:00  "
                                                      "已经下载 2，无法下载 3，没有下载 0"));
        auto* table = control<QTableWidget>(d, "TableItems");
        EXPECT_EQ(column(table, 1), (QStringList{"甲", "乙", "丙", "丁", "戊"}));
        EXPECT_EQ(control<QLabel>(d, "LabelCounts")->text(), QStringLiteral("无 1，文件不存在 1，已跳过 1，链接已过期 2"));
        auto* causes = control<QComboBox>(d, "ComboCause");
        EXPECT_EQ(causes->itemText(0), QStringLiteral("全部原因（5）"));
        causes->setCurrentIndex(causes->findText(QStringLiteral("链接已过期（2）")));
        EXPECT_EQ(column(table, 1), (QStringList{"乙", "戊"}));
        table->sortByColumn(5, Qt::AscendingOrder);
        EXPECT_EQ(column(table, 1), (QStringList{"戊", "乙"})) << "bytes sort as numbers";
        causes->setCurrentIndex(0);
        table->sortByColumn(5, Qt::DescendingOrder);
        EXPECT_EQ(column(table, 5), (QStringList{"1000", "300", "20", "5", "0"}));
        // The latest run comes first, so index 1 is the earlier one. With its single item the
        // cause box is down to the entry for all causes and one cause.
        runs->setCurrentIndex(1);
        EXPECT_EQ(column(table, 1), QStringList{"甲"});
        EXPECT_EQ(causes->count(), 2);
    });
}

TEST_F(RunReportDialogTest, RerunChecksJustTheChosenFailedItemsInTheList)
{
    withDialog([&](RunReportDialog* d) {
        auto* table = control<QTableWidget>(d, "TableItems");
        for (const int row : {0, 1, 4}) {  // the first arrived: it is not fetched again
            // Select adds to the selection, so the three rows end up chosen together.
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        control<QPushButton>(d, "CommandRerun")->click();
        EXPECT_FALSE(d->isVisible());
    });
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("已在下载列表中勾选 2 项，按“开始下载”重新下载。"));
    const DownloadList& list = window.state().list;
    QStringList checked;
    // The list counts its items from 1.
    for (int i = 1; i <= list.count(); ++i) {
        if (list.item(i).checked)
            checked << list.item(i).linkName;
    }
    EXPECT_EQ(checked, (QStringList{"乙", "戊"}));
}

TEST_F(RunReportDialogTest, ExportWritesTheShownItemsAsALinksFile)
{
    // Set before the dialog opens, because the hook reads it when the export asks for a file.
    saveAs = test::homeDir() + QStringLiteral("/again.txt");
    withDialog([&](RunReportDialog* d) {
        auto* causes = control<QComboBox>(d, "ComboCause");
        causes->setCurrentIndex(causes->findText(QStringLiteral("链接已过期（2）")));
        control<QPushButton>(d, "CommandExport")->click();
    });
    QFile file(saveAs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line for each item, with address, name and type parted by tabs; items 1 and 4 are the
    // two expired ones.
    EXPECT_EQ(decodedText(file.readAll()), items[1].url + "\t乙\tiso\n" + items[4].url + "\t戊\tiso\n");
    ASSERT_EQ(watcher.messages.size(), 1u);
    EXPECT_EQ(watcher.messages[0].text, QStringLiteral("已导出 2 个链接。"));
}
