#include "core/download/Dispatch.h"

#include "core/download/Fetcher.h"
#include "core/download/Paths.h"
#include "core/download/RunHost.h"
#include "core/download/Storing.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace quorvex {

namespace {
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Replaces an existing target in one step, so there is never a moment without a whole file there.
// Across file systems the copy goes beside the target first.
bool moveOver(const QString& from, const QString& to)
{
    if (renameOver(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    const QString beside = to + QStringLiteral(".part");
    QFile::remove(beside);
    if (!QFile::copy(from, beside) || !renameOver(beside, to)) {
        QFile::remove(beside);
        return false;
    }
    QFile::remove(from);
    return true;
}
}  // namespace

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
        if (!fetcher_.LvDownloadFile(url, tempPath))
            return false;
    } else {
        const bool fetched = fetchPage_ && fetchPage_(url, tempPath);
        if (!isWebPageExtension(extension) || !fetched)
            return false;
    }
    return 保存下载文件到指定路径(tempPath, target, name, url, extension);
}

bool Dispatch::保存下载文件到指定路径(const QString& tempPath, const QString& targetPath, const QString& name,
                                      const QString& url, const QString& extension)
{
    if (!fileExists(tempPath))
        return false;
    QFile file(tempPath);
    if (file.size() < errorPageLimit) {
        if (!file.open(QIODevice::ReadOnly) || isErrorPage(file.readAll()))
            return false;
        file.close();
    }
    const bool page = isWebPageExtension(extension);
    if (page && runtime_.showPagePictures)
        addBaseHref(tempPath, url);

    if (host_.storeInInfoLibrary()) {
        bool stored = false;
        if (file.size() < infoLibraryLimit) {
            QString content = QStringLiteral("Vantro保存链接");
            if (page && file.open(QIODevice::ReadOnly)) {
                content = pageText(file.readAll());
                file.close();
            }
            stored = writeInfoLibrary_ && writeInfoLibrary_(name, url, content);
        }
        // With the info library as the only destination, a page it did not take, or could not
        // take for its size, is lost.
        if (!stored && !host_.storeInFolder())
            return false;
    }
    if (host_.storeInFolder())
        return place(tempPath, targetPath, name, extension);
    return true;
}

bool Dispatch::place(const QString& tempPath, const QString& targetPath, const QString& name, const QString& extension)
{
    if (host_.clashPolicy() == ClashPolicy::Rename && renameCount_ >= 2) {
        const QFileInfo previous(numberedPath(folder_, name, renameCount_ - 1, extension));
        if (previous.isFile() && previous.size() == QFileInfo(tempPath).size()) {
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
    return moveOver(tempPath, targetPath);
}

}  // namespace quorvex
