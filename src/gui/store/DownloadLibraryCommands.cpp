#include "store/DownloadLibraryCommands.h"

#include <QMessageBox>

namespace quorvex {

namespace {
namespace text {
const QString askEmptyFirst = QStringLiteral("需要先清空『Vantro下载库』吗? 选『否』会附加到数据库！");
const QString saved = QStringLiteral("保存完毕。");
const QString recordCount = QStringLiteral("Vantro下载库现有记录数:");
const QString askOpen = QStringLiteral("要打开Vantro下载库吗？");
const QString askEmpty = QStringLiteral("要清空Vantro下载库吗？");
const QString cannotSave = QStringLiteral("数据库没有打开，无法保存！");
const QString cannotEmpty = QStringLiteral("数据库没有打开，无法清空！");
const QString saveFailed = QStringLiteral("保存失败，Vantro下载库没有改变：\n");
const QString emptyFailed = QStringLiteral("清空失败，Vantro下载库没有改变：\n");
}  // namespace text
}  // namespace

DownloadLibraryCommands::DownloadLibraryCommands(QWidget* parent, store::Database& db, DownloadList& list)
    : parent_(parent), db_(db), list_(list)
{
}

void DownloadLibraryCommands::showCount()
{
    QMessageBox::information(parent_, QString(),
                             text::recordCount + QString::number(db_.countRecords(store::tables::downloadLibrary)));
}

void DownloadLibraryCommands::save()
{
    if (!db_.isOpen()) {
        QMessageBox::critical(parent_, QString(), text::cannotSave);
        return;
    }
    const bool emptyFirst = QMessageBox::question(parent_, QString(), text::askEmptyFirst,
                                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (!store::写入Vantro网页下载数据库(db_, list_, emptyFirst)) {
        QMessageBox::critical(parent_, QString(), text::saveFailed + db_.lastError().text());
        return;
    }
    QMessageBox::information(parent_, QString(), text::saved);
}

void DownloadLibraryCommands::open()
{
    showCount();
    if (QMessageBox::question(parent_, QString(), text::askOpen, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    store::openDownloadLibrary(db_, list_, progress);
    if (refreshCounts)
        refreshCounts();
}

void DownloadLibraryCommands::empty()
{
    if (!db_.isOpen()) {
        QMessageBox::critical(parent_, QString(), text::cannotEmpty);
        return;
    }
    showCount();
    if (QMessageBox::question(parent_, QString(), text::askEmpty, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    if (!db_.clearDownloadLibrary())
        QMessageBox::critical(parent_, QString(), text::emptyFailed + db_.lastError().text());
}

}  // namespace quorvex
