#include "core/download/ItemJob.h"

#include "core/base/Activity.h"
#include "core/download/Dispatch.h"
#include "core/download/ContentDisposition.h"
#include "core/download/Records.h"
#include "core/download/OpenFile.h"
#include "core/download/Paths.h"
#include "core/download/Retries.h"
#include "core/download/RunHost.h"
#include "core/download/Storing.h"
#include "core/download/TemporaryFile.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QUrl>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex {

ItemJob::ItemJob(Dispatch& dispatch, DownloadUi& ui, const Activity& activity, const QString& url,
                 const QString& linkName, const QString& fileType, std::function<void(bool)> done)
    : dispatch_(dispatch), ui_(ui), activity_(activity), url_(url), linkName_(linkName), fileType_(fileType),
      done_(std::move(done))
{
}

ItemJob::~ItemJob()
{
    if (fetch_)
        dispatch_.fetcher_.forget(fetch_);
    dispatch_.doneWaiting(retryTimer_.get());
    dispatch_.transferring(this, false);
    if (order_)
        dispatch_.wake(dispatch_.order_.leave(order_));
    if (temporary_)
        dispatch_.giveBack(temporary_);
}

void ItemJob::下载方式选择()
{
    RunHost& host = dispatch_.host_;
    extension_ = targetExtension(fileType_);
    fileExtension_ = extension_;
    name_ = targetName(host.nameSource(), url_, linkName_);

    const QString saveFolder = host.saveFolder();
    if (!QFileInfo(saveFolder).isDir() && !QDir().mkdir(saveFolder))
        return finish(false);

    folder_ = saveFolder;
    if (host.createTree() && url_.contains(QLatin1String("://"))) {
        folder_ = treeFolder(saveFolder, url_);
        const int tree = openTreeFolder(saveFolder, folder_);
        if (tree < 0) {
            ui_.setErrorLine(qt_error_string(errno));
            return finish(false);
        }
        ::close(tree);
    }
    // An address that names no file of its own is fetched first and named after the answer, then
    // the target is claimed and settled as any other. Only the download method sees the answer.
    nameAfterAnswer_ =
        host.nameSource() == NameSource::FileName && dispatch_.runtime_.useDownloadMethod && !urlNamesFile(url_);
    order_ = dispatch_.order_.enter(targetFolderKey(folder_),
                                    nameAfterAnswer_ ? QStringList() : targetFamilies(name_, fileExtension_));
    if (!nameAfterAnswer_)
        return claim();
    if (dispatch_.stopped(activity_))
        return finish(false);
    fetch();
}

void ItemJob::claim()
{
    RunHost& host = dispatch_.host_;
    if (nameAfterAnswer_)
        dispatch_.wake(dispatch_.order_.describe(order_, targetFamilies(name_, fileExtension_)));
    if (!dispatch_.mayClaim(order_, [this] { claim(); }))
        return;  // an earlier item may go there: this one meets the policy once that one is through
    if (dispatch_.stopped(activity_))
        return finish(false);

    renameCount_ = 0;
    target_ = targetPath(folder_, name_, fileExtension_);
    while (fileExists(target_)) {
        const ClashPolicy policy = host.clashPolicy();
        if (policy == ClashPolicy::Skip) {
            if (temporary_)
                temporary_->remove();  // fetched before its name was known
            return finish(true);
        }
        if (policy == ClashPolicy::Overwrite)
            break;
        target_ = numberedPath(folder_, name_, ++renameCount_, fileExtension_);
    }
    if (nameAfterAnswer_)
        return stored(保存下载文件到指定路径());
    fetch();
}

void ItemJob::fetch()
{
    RunHost& host = dispatch_.host_;
    ui_.setConnectionLine(QStringLiteral("下载就绪!"));
    ui_.setSizeLine(QStringLiteral("0 KB"));
    ui_.setCaption(QStringLiteral("正在下载:") + linkName_ + QLatin1Char('(') + url_ + QLatin1Char(')'));
    const QString shownTarget = nameAfterAnswer_ ? targetPath(folder_, name_, fileExtension_) : target_;
    ui_.setStatusLine(QStringLiteral("正在下载：") + linkName_ + QStringLiteral(" >> ") +
                      getFileNameFromPath(shownTarget));

    temporary_ = dispatch_.takeTemporaryFile();
    std::optional<Continuation> from;
    if (dispatch_.runtime_.useDownloadMethod)
        from = takeKeptFile();
    if (!from && temporary_->create(host.folderBoxText(), dispatch_.keptDays).isEmpty()) {
        ui_.setErrorLine(temporary_->failure().text());
        return finish(false);
    }

    if (dispatch_.runtime_.useDownloadMethod) {
        if (host.storeInInfoLibrary() && !host.storeInFolder() && !isWebPageExtension(extension_))
            return finish(false);  // only pages can go into the info library alone
        kept_ = std::make_shared<KeptBytes>(from.value_or(Continuation{}));
        dispatch_.transferring(this, true);
        LvDownloadFile();
    } else {
        // The browser loads one page at a time.
        dispatch_.whenFree([this] {
            const bool loaded = dispatch_.fetchPage_ && !dispatch_.stopped(activity_) &&
                                dispatch_.fetchPage_(url_, temporary_->handle());
            fetched(isWebPageExtension(extension_) && loaded);
        });
    }
}

std::optional<Continuation> ItemJob::takeKeptFile()
{
    RunHost& host = dispatch_.host_;
    const QString saveFolder = host.saveFolder();
    if (!dispatch_.records_.contains(resume::recordName(url_, saveFolder)))
        return std::nullopt;
    const std::optional<ResumeRecord> record = resume::read(url_, saveFolder);
    if (!record)
        return std::nullopt;
    recorded_ = true;
    // The file is where this run makes its temporary files, and still the recorded one.
    std::optional<Continuation> from;
    if (QDir::cleanPath(QFileInfo(record->file).absolutePath()) == QDir::cleanPath(host.folderBoxText()))
        from = temporary_->adopt(*record);
    if (from && !dispatch_.runtime_.continueKept) {
        temporary_->remove();  // asked to start afresh: the kept bytes go
        from.reset();
    }
    return from;
}

void ItemJob::checkpoint()
{
    const quint64 version = kept_->version();
    if (version == recordedVersion_)
        return;
    const Continuation now = kept_->snapshot();
    if (!Protocol::of(url_).canContinue(now))
        return;
    recordedVersion_ = version;
    record(now);
}

void ItemJob::record(const Continuation& kept)
{
    if (!temporary_ || temporary_->handle() < 0)
        return;
    // The writer flushes the file through its own descriptor: this one may be closed meanwhile.
    const int copy = ::fcntl(temporary_->handle(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    ResumeRecord r;
    r.url = url_;
    r.folder = dispatch_.host_.saveFolder();
    r.target = target_;
    r.file = temporary_->path();
    r.device = temporary_->device();
    r.inode = temporary_->inode();
    r.owner = ::getuid();
    r.size = openFileSize(copy);
    r.kept = kept;
    resume::save(r, copy);
    dispatch_.records_.insert(resume::recordName(url_, r.folder));
    recorded_ = true;
}

void ItemJob::transferred(const FetchResult& result)
{
    dispatch_.transferring(this, false);
    const QString saveFolder = dispatch_.host_.saveFolder();
    if (!result.whole() && result.kept && temporary_ && temporary_->isIntact()) {
        const Continuation kept = result.kept->snapshot();
        if (Protocol::of(url_).canContinue(kept)) {
            // While it waits for a later run the file takes only the disk its bytes need.
            releaseUnfilled(temporary_->handle(), kept.written, kept.length);
            record(kept);
            temporary_->keep();
            keptShare_ = int(kept.bytes() * 100 / kept.length);  // as resume::showKeptShares tells it
            return fetched(false);
        }
    }
    if (recorded_)
        resume::drop(url_, saveFolder);
    recorded_ = false;
    fetched(result.whole());
}

void ItemJob::LvDownloadFile()
{
    // Each attempt takes up what the file holds: a retry continues from the bytes the last one kept.
    const FetchSettings& settings = dispatch_.fetching;
    FetchRequest request;
    request.url = url_.trimmed();
    request.protocol = &Protocol::of(request.url);
    request.file = temporary_->handle();
    request.kept = kept_;
    request.segments = settings.segments;
    request.perSite = settings.perSite;
    request.share = settings.share;
    const QUrl address(request.url, QUrl::TolerantMode);
    request.proxy = settings.proxy.routeFor(address.scheme(), address.host());
    request.trust = settings.trust;
    lines_.emplace(ui_, settings.trust);
    fetch_ = dispatch_.fetcher_.start(request, *this);
}

void ItemJob::stopFetch()
{
    if (fetch_)
        dispatch_.fetcher_.cancel(fetch_);
}

void ItemJob::fetchPhase(FetchPhase phase)
{
    lines_->fetchPhase(phase);
}

void ItemJob::fetchConnections(int count)
{
    lines_->fetchConnections(count);
}

void ItemJob::fetchLength(qint64 length)
{
    lines_->fetchLength(length);
}

void ItemJob::fetchProgress(qint64 received, qint64 length)
{
    lines_->fetchProgress(received, length);
}

void ItemJob::fetchEnded(const FetchResult& result)
{
    fetch_ = 0;
    lines_->fetchEnded(result);
    if (result.whole()) {
        serverName_ = contentDispositionFileName(result.headers.disposition);
        contentType_ = result.headers.contentType;
    }
    if (!result.whole() && result.transient() && retries_ < dispatch_.retries_ && !dispatch_.stopped(activity_)) {
        kept_ = result.kept ? result.kept : std::make_shared<KeptBytes>(Continuation{});
        return waitToRetry(result.headers.retryAfter);
    }
    transferred(result);
}

void ItemJob::waitToRetry(std::optional<std::chrono::seconds> retryAfter)
{
    ++retries_;
    const std::chrono::milliseconds wait =
        retryWait(retries_, dispatch_.firstRetryWait_, retryAfter, QRandomGenerator::global()->generateDouble());
    if (onRetryWait)
        onRetryWait(retries_, wait);
    if (!retryTimer_) {
        retryTimer_ = std::make_unique<QTimer>();
        retryTimer_->setSingleShot(true);
        retryTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] { retry(); });
    }
    dispatch_.waiting(retryTimer_.get());
    retryDue_ = QDeadlineTimer(wait, Qt::PreciseTimer);
    retryTimer_->start(wait);
}

void ItemJob::retry()
{
    if (!retryDue_.hasExpired() && !dispatch_.stopped(activity_)) {
        retryTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(retryDue_.remainingTimeAsDuration()));
        return;
    }
    dispatch_.doneWaiting(retryTimer_.get());
    if (dispatch_.stopped(activity_)) {
        // Stopped while waiting: what the failed attempt brought is kept as a stop keeps it.
        FetchResult stopped;
        stopped.stopped = true;
        stopped.kept = kept_;
        return transferred(stopped);
    }
    if (onRetryStart)
        onRetryStart();
    LvDownloadFile();
}

void ItemJob::fetched(bool ok)
{
    if (!ok)
        return finish(false);
    if (nameAfterAnswer_) {
        // Without a name from the server the address's own stands.
        if (const std::optional<NameAndExtension> named = serverTargetName(serverName_)) {
            name_ = named->name;
            fileExtension_ = named->extension;
        }
        return claim();
    }
    stored(保存下载文件到指定路径());
}

void ItemJob::stored(bool ok)
{
    if (!ok)
        return finish(false);
    if (dispatch_.host_.storeInFolder())
        return place(false);
    finish(true);
}

bool ItemJob::保存下载文件到指定路径()
{
    RunHost& host = dispatch_.host_;
    TemporaryFile& temp = *temporary_;
    // A name swapped for a link or another file fails the item: nothing is written where it leads.
    if (!temp.isIntact())
        return false;
    const int file = temp.handle();
    if (openFileSize(file) < errorPageLimit) {
        const std::optional<QByteArray> bytes = readOpenFile(file);
        if (!bytes || isErrorPage(*bytes))
            return false;
    }
    const bool page = isWebPageExtension(extension_);
    if (page && dispatch_.runtime_.showPagePictures)
        addBaseHref(file, url_);
    // Opened from disk, the page has only its own declarations to read it by: they say what the
    // server said, which the browser followed. Put in after the base reference, it stands first in the head.
    if (page)
        declareServedCharset(file, contentType_);

    if (host.storeInInfoLibrary()) {
        bool stored = false;
        const qint64 size = openFileSize(file);
        if (size >= 0 && size < infoLibraryLimit) {
            QString content = QStringLiteral("Vantro保存链接");
            if (page) {
                if (const std::optional<QByteArray> bytes = readOpenFile(file))
                    content = pageText(*bytes);
            }
            stored = dispatch_.writeInfoLibrary_ && dispatch_.writeInfoLibrary_(name_, url_, content);
        }
        // With the info library as the only destination, a page it did not take, or could not
        // take for its size, is lost.
        if (!stored && !host.storeInFolder())
            return false;
    }
    return true;
}

void ItemJob::place(bool mayAsk)
{
    RunHost& host = dispatch_.host_;
    TemporaryFile& temp = *temporary_;
    const ClashPolicy policy = host.clashPolicy();
    for (;;) {
        if (policy == ClashPolicy::Rename && renameCount_ >= 2) {
            const QFileInfo previous(numberedPath(folder_, name_, renameCount_ - 1, fileExtension_));
            if (previous.isFile() && previous.size() == openFileSize(temp.handle())) {
                SameFileChoice& choice = dispatch_.sameFile_;
                switch (choice.option) {
                case SameFileOption::AlwaysSkip:
                    return finish(true);
                case SameFileOption::AlwaysAsk:
                    if (!mayAsk)
                        return dispatch_.whenFree([this] {
                            if (dispatch_.stopped(activity_))
                                return finish(false);
                            place(true);
                        });
                    choice = host.askSameFile(choice);
                    if (choice.leaveUnmoved)
                        return finish(true);
                    break;
                case SameFileOption::AlwaysRename:
                    break;
                }
            }
        }
        // A target that still cannot be written fails the item: the file is not where the list says.
        // The folder is walked again: a link put in place of one of its levels meanwhile leads nowhere.
        const int folder = openTreeFolder(host.saveFolder(), folder_);
        const Placing placed =
            folder < 0 ? Placing::Failed : temp.placeAt(folder, target_, policy == ClashPolicy::Overwrite);
        if (folder >= 0)
            ::close(folder);
        switch (placed) {
        case Placing::Placed:
            return finish(true);
        case Placing::Failed:
            return finish(false);
        case Placing::Taken:
            break;
        }
        // Someone put a file there after the check: it is theirs.
        if (policy == ClashPolicy::Skip) {
            temp.remove();
            return finish(true);
        }
        do
            target_ = numberedPath(folder_, name_, ++renameCount_, fileExtension_);
        while (fileExists(target_));
    }
}

void ItemJob::finish(bool ok)
{
    if (finished_)
        return;
    finished_ = true;
    dispatch_.doneWaiting(retryTimer_.get());
    // The next items that could take the same name may go on now; a file left here waits in its slot.
    if (order_)
        dispatch_.wake(dispatch_.order_.leave(std::exchange(order_, 0)));
    if (temporary_)
        dispatch_.giveBack(std::exchange(temporary_, nullptr));
    done_(ok);
}

}  // namespace quorvex
