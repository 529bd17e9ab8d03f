/*
 * Shows the items of a stored run as a sortable table and acts on the rows picked there. A new
 * choice in ComboRun calls showRun, which reads items_ and the cause counts, refills ComboCause
 * and ends in showItems; a new cause calls showItems alone, which filters items_ into the table.
 * The first cell of each row carries its item's index in items_, and chosen reads it back for
 * rerun and exportLinks. Whoever changes items_ must therefore refill the table at once.
 */
#include "gui/report/RunReportDialog.h"

#include "core/base/TextFile.h"
#include "core/report/ReportChoice.h"
#include "core/store/Database.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("下载报告－Quorvex");
const QString run = QStringLiteral("下载：");
const QString cause = QStringLiteral("原因：");
const QString allCauses = QStringLiteral("全部原因（%1）");
const QString runLine = QStringLiteral("第 %1 次  %2 至 %3  已经下载 %4，无法下载 %5，没有下载 %6");
const QString stopped = QStringLiteral("（用户停止）");
const QString rerun = QStringLiteral("重新下载这些项");
const QString exportList = QStringLiteral("导出为链接列表");
const QString close = QStringLiteral("关闭");
const QString exportCaption = QStringLiteral("导出为链接列表");
const QString linkFiles = QStringLiteral("链接列表 (*.txt);;所有文件 (*)");
const QString noneFailed = QStringLiteral("所选的项都已下载，没有要重新下载的项。");
const QString noneInList = QStringLiteral("这些项已不在下载列表中。");
const QString checked = QStringLiteral("已在下载列表中勾选 %1 项，按“开始下载”重新下载。");
const QString missing = QStringLiteral("另有 %1 项已不在下载列表中。");
const QString exported = QStringLiteral("已导出 %1 个链接。");
// The short columns first, so that a long reason or address does not push them out of sight.
const QStringList columns{QStringLiteral("序号"),     QStringLiteral("链接名称"), QStringLiteral("状态"),
                          QStringLiteral("原因"),     QStringLiteral("HTTP状态"), QStringLiteral("字节"),
                          QStringLiteral("秒"),       QStringLiteral("尝试次数"), QStringLiteral("结束时间"),
                          QStringLiteral("说明"),     QStringLiteral("网址"),     QStringLiteral("保存到")};
}  // namespace text

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A cell that sorts by its number, not by its text.
class NumberCell : public QTableWidgetItem {
public:
    // The number is kept apart from the shown text, so a cell may show a rounded value or nothing
    // and still sort exactly.
    NumberCell(qint64 n, const QString& shown) : QTableWidgetItem(shown) { setData(Qt::UserRole, n); }
    bool operator<(const QTableWidgetItem& other) const override
    {
        // As text, "10" would come before "9". The other cell must hold a number under the same
        // role too, so a column has to be made of NumberCells throughout.
        return data(Qt::UserRole).toLongLong() < other.data(Qt::UserRole).toLongLong();
    }
};
}  // namespace

RunReportDialog::RunReportDialog(store::Database& db, DownloadList& list, std::vector<store::ReportRun> runs,
                                 QWidget* parent)
    : QDialog(parent), db_(db), list_(list), runs_(std::move(runs))
{
    setObjectName(QStringLiteral("RunReportDialog"));
    setWindowTitle(text::caption);

    runBox_ = named(new QComboBox(this), "ComboRun");
    for (const store::ReportRun& r : runs_) {
        // Each arg call fills the lowest place markers left: the number takes %1, the two times
        // together %2 and %3, then the three counts %4 to %6.
        runBox_->addItem(text::runLine.arg(r.number)
                             .arg(r.started.toString(timeFormat), r.ended.toString(timeFormat))
                             .arg(r.downloaded)
                             .arg(r.failed)
                             .arg(r.notDownloaded) +
                         (r.stoppedByUser ? text::stopped : QString()));
    }
    causeBox_ = named(new QComboBox(this), "ComboCause");
    counts_ = named(new QLabel(this), "LabelCounts");
    counts_->setWordWrap(true);
    table_ = named(new QTableWidget(0, int(text::columns.size()), this), "TableItems");
    table_->setHorizontalHeaderLabels(text::columns);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Sorting is still off here; showItems turns it on, and the table then sorts by whatever
    // column this indicator names. A column the user picks later thus survives a change of run or
    // cause.
    table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);  // in the run's order first
    auto* rerun = named(new QPushButton(text::rerun, this), "CommandRerun");
    auto* exportList = named(new QPushButton(text::exportList, this), "CommandExport");
    auto* close = named(new QPushButton(text::close, this), "CommandClose");

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(text::run, this));
    top->addWidget(runBox_, 1);
    top->addWidget(new QLabel(text::cause, this));
    top->addWidget(causeBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(rerun);
    buttons->addWidget(exportList);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(counts_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(900, 520);

    connect(runBox_, &QComboBox::currentIndexChanged, this, [this] { showRun(); });
    connect(causeBox_, &QComboBox::currentIndexChanged, this, [this] { showItems(); });
    connect(rerun, &QPushButton::clicked, this, [this] { this->rerun(); });
    connect(exportList, &QPushButton::clicked, this, [this] { exportLinks(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The combo box chose its first run while it was being filled, before the signal was
    // connected, so the first fill has to be called by hand.
    showRun();
}

void RunReportDialog::showRun()
{
    items_.clear();
    std::vector<store::CauseCount> counts;
    // The index is -1 when there are no runs; the table is then emptied and the causes show a
    // total of 0.
    if (const int i = runBox_->currentIndex(); i >= 0 && size_t(i) < runs_.size()) {
        const qint64 number = runs_[size_t(i)].number;
        auto items = store::readReportItems(db_, number);
        auto causes = store::readCauseCounts(db_, number);
        // The two reads stand alone: if one fails, the message appears and the result of the other
        // is still shown.
        if (!items || !causes)
            messages::error(this, db_.lastError().text());
        if (items)
            items_ = std::move(*items);
        if (causes)
            counts = std::move(*causes);
    }
    // Clearing and refilling the box moves its current index, and each move would call showItems
    // with a half-filled box. The call at the end does it once.
    const QSignalBlocker quiet(causeBox_);
    causeBox_->clear();
    // This entry has no data, which showItems takes as no filter. Being the first one added, it
    // also becomes current, so a new run starts with all causes.
    causeBox_->addItem(text::allCauses.arg(items_.size()));
    QStringList line;
    for (const store::CauseCount& c : counts) {
        causeBox_->addItem(causeLabel(c.cause) + QStringLiteral("（%1）").arg(c.count), int(c.cause));
        line << causeLabel(c.cause) + QStringLiteral(" ") + QString::number(c.count);
    }
    counts_->setText(line.join(QStringLiteral("，")));
    showItems();
}

void RunReportDialog::showItems()
{
    const QVariant cause = causeBox_->currentData();
    // With sorting on, setItem could move the row as soon as its sort cell is filled, and the
    // remaining cells would land in another row.
    table_->setSortingEnabled(false);
    table_->clearContents();
    table_->setRowCount(0);
    int row = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const store::ReportItem& item = items_[i];
        if (cause.isValid() && int(item.cause) != cause.toInt())
            continue;
        table_->insertRow(row);
        auto* first = new NumberCell(item.ordinal, QString::number(item.ordinal));
        // Row and index part ways through the filter and the sort: if items 1 and 4 match, rows 0
        // and 1 hold 1 and 4, and after a descending sort by ordinal row 0 holds 4.
        first->setData(Qt::UserRole + 1, qulonglong(i));  // the item the row shows, however sorted
        // Shown with one decimal but sorted by milliseconds: 1151 and 1249 both read 1.2 and still
        // keep their order.
        const QString seconds = QString::number(double(item.milliseconds) / 1000.0, 'f', 1);
        // The order must match text::columns, and the index cell must stay in column 0, where
        // chosen looks for it. A status of 0 is shown blank and sorts below the real codes.
        QTableWidgetItem* cells[] = {
            first,
            new QTableWidgetItem(item.linkName),
            new QTableWidgetItem(item.state),
            new QTableWidgetItem(causeLabel(item.cause)),
            new NumberCell(item.httpStatus, item.httpStatus ? QString::number(item.httpStatus) : QString()),
            new NumberCell(item.bytes, QString::number(item.bytes)),
            new NumberCell(item.milliseconds, seconds),
            new NumberCell(item.attempts, QString::number(item.attempts)),
            new QTableWidgetItem(item.ended.toString(timeFormat)),
            new QTableWidgetItem(item.causeText),
            new QTableWidgetItem(item.url),
            new QTableWidgetItem(item.target),
        };
        for (int c = 0; c < int(std::size(cells)); ++c) {
            if (c >= 9)  // the reason, the address and the target, which may be cut
                cells[c]->setToolTip(cells[c]->text());
            // The table takes ownership of the cell and deletes it at the next clearContents.
            table_->setItem(row, c, cells[c]);
        }
        ++row;
    }
    // Turning sorting on sorts the new rows at once by the header's current column and order.
    table_->setSortingEnabled(true);
    table_->resizeColumnsToContents();
    // A long reason or address is cut to a width that leaves the others in view; its tip tells it whole.
    for (int c = 0; c < table_->columnCount(); ++c)
        table_->setColumnWidth(c, std::min(table_->columnWidth(c), 320));
}

std::vector<store::ReportItem> RunReportDialog::chosen() const
{
    // A set puts the rows in the order seen on screen, whatever the order of the clicks: rows 5
    // and then 2 come out as 2, 5.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.insert(index.row());
    if (rows.empty()) {
        for (int r = 0; r < table_->rowCount(); ++r)
            rows.insert(r);
    }
    std::vector<store::ReportItem> items;
    // The stored index leads back to the full item, including fields the table does not show; it
    // is valid because showRun refills the table whenever it replaces items_.
    for (const int r : rows)
        items.push_back(items_[size_t(table_->item(r, 0)->data(Qt::UserRole + 1).toULongLong())]);
    return items;
}

void RunReportDialog::rerun()
{
    // With no row selected this covers the whole filtered table, so choosing a cause and pressing
    // the button takes all its items that did not arrive.
    const std::vector<store::ReportItem> failed = failedItems(chosen());
    if (failed.empty())
        return messages::information(this, text::noneFailed);
    const ReportChecks checks = checkReportItems(list_, failed);
    // Both early returns leave the dialog open for another choice; it closes only when at least
    // one item was checked.
    if (checks.checked == 0)
        return messages::information(this, text::noneInList);
    QString said = text::checked.arg(checks.checked);
    // The second sentence is added only when needed: 3 checked and 2 missing give both, 3 and 0
    // just the first.
    if (checks.missing)
        said += text::missing.arg(checks.missing);
    messages::information(this, said);
    accept();
}

void RunReportDialog::exportLinks()
{
    // Unlike rerun, this passes on the chosen items without narrowing them through failedItems.
    // The choice is empty only when the table shows no rows.
    const std::vector<store::ReportItem> items = chosen();
    if (items.empty())
        return;
    const QString path = QFileDialog::getSaveFileName(this, text::exportCaption, QString(), text::linkFiles);
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty())
        return;
    // A returned Failure carries the reason; no value means the file was written, and the count is
    // announced only then.
    if (const std::optional<Failure> failure = writeTextFile(path, reportLinkList(items, list_)))
        return messages::error(this, failure->text());
    messages::information(this, text::exported.arg(items.size()));
}

}  // namespace quorvex
