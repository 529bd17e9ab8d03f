/*
 * Runs the save, open and empty commands of the download library as a chain of message boxes
 * around the store calls. Each command stops at the first failed check or refused question.
 * Opening and emptying share showCount, which doubles as their test that the database can be read.
 */
#include "gui/store/DownloadLibraryCommands.h"

#include "gui/common/CommandContext.h"
#include "gui/common/Messages.h"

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

bool DownloadLibraryCommands::showCount()
{
    const std::optional<int> count = context_.db.countRecords(store::tables::downloadLibrary);
    // Tests whether there is a count, not its value: an empty library shows 0 and returns true.
    if (!count) {
        messages::error(context_.window, context_.db.lastError().text());
        return false;
    }
    messages::information(context_.window, text::recordCount + QString::number(*count));
    return true;
}

void DownloadLibraryCommands::save()
{
    if (!context_.db.isOpen()) {
        messages::error(context_.window, text::cannotSave);
        return;
    }
    // Answering no does not cancel the save; the items are then added to the existing records.
    const bool emptyFirst = messages::askDestructive(context_.window, text::askEmptyFirst);
    if (!store::写入Vantro网页下载数据库(context_.db, context_.list, emptyFirst)) {
        // The error text is read before any other database call can replace it.
        messages::error(context_.window, text::saveFailed + context_.db.lastError().text());
        return;
    }
    messages::information(context_.window, text::saved);
}

void DownloadLibraryCommands::open()
{
    if (!showCount() || !messages::ask(context_.window, text::askOpen))
        return;
    store::openDownloadLibrary(context_.db, context_.list, progress);
    // Loading changes the list, so the window's counters are brought up to date afterwards.
    context_.refreshCounts();
}

void DownloadLibraryCommands::empty()
{
    if (!context_.db.isOpen()) {
        messages::error(context_.window, text::cannotEmpty);
        return;
    }
    if (!showCount() || !messages::askDestructive(context_.window, text::askEmpty))
        return;
    // Success shows no message; only a failure is reported.
    if (!context_.db.clearDownloadLibrary())
        messages::error(context_.window, text::emptyFailed + context_.db.lastError().text());
}

}  // namespace quorvex
