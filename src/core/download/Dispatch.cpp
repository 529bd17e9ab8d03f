#include "core/download/Dispatch.h"

#include "core/download/Fetcher.h"
#include "core/download/OpenFile.h"
#include "core/download/Paths.h"
#include "core/download/RunHost.h"
#include "core/download/Storing.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace quorvex {

Dispatch::Dispatch(RunHost& host, Fetcher& fetcher, const RuntimeSettings& runtime)
    : host_(host), fetcher_(fetcher), runtime_(runtime)
{
}

bool Dispatch::下载方式选择(const QString& url, const QString& linkName, const QString& fileType)
{
    lastTarget_.clear();
    const QString extension = targetExtension(fileType);
    const QString name = targetName(host_.nameSource(), url, linkName);

    const QString saveFolder = host_.saveFolder();
    if (!QFileInfo(saveFolder).isDir() && !QDir().mkdir(saveFolder))
        return false;

    folder_ = saveFolder;
    renameCount_ = 0;
    if (host_.createTree() && url.contains(QLatin1String("://"))) {
        folder_ = treeFolder(saveFolder, url);
        if (!QDir().mkpath(folder_))
            return false;
    }

    QString& target = lastTarget_;
    target = targetPath(folder_, name, extension);
    while (fileExists(target)) {
        const ClashPolicy policy = host_.clashPolicy();
        if (policy == ClashPolicy::Skip)
            return true;
        if (policy == ClashPolicy::Overwrite)
            break;
        target = numberedPath(folder_, name, ++renameCount_, extension);
    }

    host_.setConnectionLine(QStringLiteral("下载就绪!"));
    host_.setSizeLine(QStringLiteral("0 KB"));
    host_.setCaption(QStringLiteral("正在下载:") + linkName + QLatin1Char('(') + url + QLatin1Char(')'));
    host_.setStatusLine(QStringLiteral("正在下载：") + linkName + QStringLiteral(" >> ") + getFileNameFromPath(target));

    const QString tempPath = temporary_.create(host_.folderBoxText());
    if (tempPath.isEmpty()) {
        host_.setErrorLine(temporary_.failure().text());
        return false;
    }

    if (runtime_.useDownloadMethod) {
        if (host_.storeInInfoLibrary() && !host_.storeInFolder() && !isWebPageExtension(extension))
            return false;  // only pages can go into the info library alone
        if (!fetcher_.LvDownloadFile(url, temporary_.handle()))
            return false;
    } else {
        const bool fetched = fetchPage_ && fetchPage_(url, temporary_.handle());
        if (!isWebPageExtension(extension) || !fetched)
            return false;
    }
    return 保存下载文件到指定路径(temporary_, target, name, url, extension);
}

bool Dispatch::保存下载文件到指定路径(TemporaryFile& temp, const QString& targetPath, const QString& name,
                                      const QString& url, const QString& extension)
{
    // A name swapped for a link or another file fails the item: nothing is written where it leads.
    if (!temp.isIntact())
        return false;
    const int file = temp.handle();
    if (openFileSize(file) < errorPageLimit) {
        const std::optional<QByteArray> bytes = readOpenFile(file);
        if (!bytes || isErrorPage(*bytes))
            return false;
    }
    const bool page = isWebPageExtension(extension);
    if (page && runtime_.showPagePictures)
        addBaseHref(file, url);

    if (host_.storeInInfoLibrary()) {
        bool stored = false;
        const qint64 size = openFileSize(file);
        if (size >= 0 && size < infoLibraryLimit) {
            QString content = QStringLiteral("Vantro保存链接");
            if (page) {
                if (const std::optional<QByteArray> bytes = readOpenFile(file))
                    content = pageText(*bytes);
            }
            stored = writeInfoLibrary_ && writeInfoLibrary_(name, url, content);
        }
        // With the info library as the only destination, a page it did not take, or could not
        // take for its size, is lost.
        if (!stored && !host_.storeInFolder())
            return false;
    }
    if (host_.storeInFolder())
        return place(temp, targetPath, name, extension);
    return true;
}

bool Dispatch::place(TemporaryFile& temp, const QString& targetPath, const QString& name, const QString& extension)
{
    const ClashPolicy policy = host_.clashPolicy();
    QString target = targetPath;
    for (;;) {
        if (policy == ClashPolicy::Rename && renameCount_ >= 2) {
            const QFileInfo previous(numberedPath(folder_, name, renameCount_ - 1, extension));
            if (previous.isFile() && previous.size() == openFileSize(temp.handle())) {
                switch (sameFile_.option) {
                case SameFileOption::AlwaysSkip:
                    return true;
                case SameFileOption::AlwaysAsk:
                    sameFile_ = host_.askSameFile(sameFile_);
                    if (sameFile_.leaveUnmoved)
                        return true;
                    break;
                case SameFileOption::AlwaysRename:
                    break;
                }
            }
        }
        // A target that still cannot be written fails the item: the file is not where the list says.
        switch (temp.placeAt(target, policy == ClashPolicy::Overwrite)) {
        case Placing::Placed:
            return true;
        case Placing::Failed:
            return false;
        case Placing::Taken:
            break;
        }
        // Someone put a file there after the check: it is theirs.
        if (policy == ClashPolicy::Skip) {
            temp.remove();
            return true;
        }
        do
            target = numberedPath(folder_, name, ++renameCount_, extension);
        while (fileExists(target));
        lastTarget_ = target;
    }
}

}  // namespace quorvex
