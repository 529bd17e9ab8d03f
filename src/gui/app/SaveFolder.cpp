/*
 * Lets the user pick the save folder and remembers the folders chosen. fill() loads the history at
 * start-up; choose() runs the dialog, creates the folder and then updates the caller's string
 * behind saveFolder_, the settings and the history file; open() shows the current folder in the
 * file manager.
 */
#include "gui/app/SaveFolder.h"

#include "core/download/Paths.h"
#include "core/settings/SaveHistory.h"
#include "core/settings/Settings.h"
#include "gui/common/Messages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStyle>
#include <QUrl>

namespace quorvex {

namespace {
const QString folderFailed = QStringLiteral("创建文件夹出错！");
const QString choosePrompt = QStringLiteral("请选择要浏览的文件夹:");
}  // namespace

QString browseForFolder(QWidget* owner, const QString& startPath, const QString& prompt)
{
    QString result =
        QFileDialog::getExistingDirectory(owner, prompt, browseStartFolder(startPath), QFileDialog::ShowDirsOnly);
    return withSlash(result.isEmpty() ? startPath : result);
}

int fitDropDownWidth(QComboBox* box)
{
    // The longest entry is picked by its number of characters; only that one is measured in
    // pixels.
    QString longest;
    for (int i = 0; i < box->count(); ++i) {
        const QString entry = box->itemText(i);
        if (entry.size() > longest.size())
            longest = entry;
    }
    int width = box->fontMetrics().horizontalAdvance(longest) + 7;
    if (box->count() >= 9)
        width += box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    box->view()->setMinimumWidth(width);
    return width;
}

SaveFolderPanel::SaveFolderPanel(QWidget* window, QComboBox* box, QString& saveFolder)
    : window_(window), box_(box), saveFolder_(saveFolder)
{
}

void SaveFolderPanel::fill()
{
    // When no history is loaded, the list stays as it is. The current folder is set last because
    // clear() and addItems() change the edit text.
    if (const std::optional<QStringList> history = loadSaveHistory(settings::saveHistoryFile())) {
        box_->clear();
        box_->addItems(*history);
    }
    box_->setEditText(saveFolder_);
    fitDropDownWidth(box_);
}

void SaveFolderPanel::choose()
{
    // A cancelled dialog gives back the box's own text, so that folder goes through the same
    // steps.
    QString folder = withSlash(browseForFolder(window_, box_->currentText(), choosePrompt));
    folder = makeFolderTree(folder);
    box_->setEditText(folder);
    // An empty result means the folder could not be made; saveFolder_ and the settings keep their
    // old values.
    if (folder.isEmpty()) {
        messages::error(window_, folderFailed);
        box_->setFocus();
        return;
    }
    saveFolder_ = folder;
    settings::write(keys::saveFolder, folder);
    box_->addItem(folder.trimmed());
    QStringList entries;
    for (int i = 0; i < box_->count(); ++i)
        entries << box_->itemText(i);
    storeSaveHistory(entries, settings::saveHistoryFile());
}

void SaveFolderPanel::open() const
{
    if (QFileInfo(saveFolder_).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(saveFolder_));
}

}  // namespace quorvex
