#include "core/download/ItemJob.h"

#include "core/download/ContentDisposition.h"
#include "core/download/FetchLines.h"
#include "core/download/ItemDetail.h"
#include "core/download/OpenFile.h"
#include "core/download/Paths.h"
#include "core/download/Records.h"
#include "core/download/Retries.h"
#include "core/download/SiteHops.h"
#include "core/download/StepQueue.h"
#include "core/download/Storing.h"
#include "core/download/TargetReservations.h"
#include "core/download/TemporaryFile.h"
#include "core/download/TemporaryFilePool.h"
#include "core/download/TypeFolders.h"
#include "core/fetch/KeptBytes.h"
#include "core/fetch/SpeedShare.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/probe/Probe.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvex {

namespace {

// What the end of a fetch that failed says of the cause.
Reason reasonOf(const FetchResult& r)
{
    if (r.stopped)
        return Reason::Stopped;
    if (r.fileError != 0)
        return Reason::Disk;
    if (net::curlTlsProblem(r.code, r.message))
        return Reason::Certificate;
    switch (r.code) {
    case CURLE_HTTP_RETURNED_ERROR:
        if (r.status == 404 || r.status == 410)
            return Reason::NotFound;
        return r.status == 401 || r.status == 403 ? Reason::Refused : Reason::ServerError;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return Reason::NotFound;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
        return Reason::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return Reason::TimedOut;
    case CURLE_RANGE_ERROR:
        return Reason::RangeMismatch;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Reason::NoHost;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Reason::BadAddress;
    default:
        return Reason::Other;
    }
}

}  // namespace

ItemJob::ItemJob(Run& run, ItemContext& context, std::shared_ptr<const RunOptions> options, const DownloadItem& item,
                 int index)
    : hint(index), run_(run), context_(context),
      own_(context.itemOptions ? context.itemOptions(item.key) : std::nullopt),
      options_(own_ ? std::make_shared<const RunOptions>(own_->over(*options)) : std::move(options)),
      linkName_(item.linkName), fileType_(item.fileType()), wasFailed_(item.state() == itemtexts::stateFailed)
{
    status_.key = item.key;
    status_.url = item.url();
    if (own_ && own_->speedLimit.value_or(0) > 0) {
        // Its own limit, never above the run's all-day one.
        SpeedLimit limit;
        limit.bytesPerSecond = *own_->speedLimit;
        const SpeedLimit& runs = options_->limits.speed;
        if (runs.bytesPerSecond > 0 && !runs.scheduled)
            limit.bytesPerSecond = std::min(limit.bytesPerSecond, runs.bytesPerSecond);
        ownShare_ = std::make_shared<SpeedShare>();
        ownShare_->setLimit(limit);
    }
}

ItemJob::~ItemJob()
{
    if (fetch_)
        context_.fetcher.forget(fetch_);
    if (order_)
        context_.targets.leave(order_);
    if (temporary_)
        context_.temporaries.giveBack(temporary_);
}

std::function<void()> ItemJob::guarded(std::function<void()> f)
{
    return [alive = std::weak_ptr<char>(life_), f = std::move(f)] {
        if (!alive.expired())
            f();
    };
}

void ItemJob::enter(Step step)
{
    status_.step = step;
    run_.entered(*this);
}

void ItemJob::start()
{
    // HTTP, HTTPS and FTP, as the probe and the transfer speak them; any other address fails at once.
    if (!probeScheme(status_.url)) {
        end(itemResult(itemtexts::stateFailed, Reason::BadAddress), Step::Failed);
        return;
    }
    enter(Step::Probing);
    if (!options_->analyseFirst)
        return analysed();
    // The probe analyses one link at a time.
    context_.steps.whenFree(guarded([this] {
        if (const int index = run_.locate(*this); index && context_.verifyLink && !stopped_)
            context_.verifyLink(index);
        analysed();
    }));
}

void ItemJob::analysed()
{
    if (stopped_)
        return end(itemResult(itemtexts::stateFailed, Reason::Stopped), Step::Stopped);
    const int i = run_.locate(*this);
    if (i == 0)
        return end(itemResult(itemtexts::stateFailed, Reason::Other), Step::Failed);  // it left the list meanwhile
    const DownloadItem& item = context_.list.item(i);
    if (item.size() == itemtexts::sizeMissing)
        return end(itemResult(itemtexts::stateNotDownloaded, Reason::NotFound), Step::Failed);
    // The address as it was read at the start: one the analysis rewrote is used by the next run.
    linkName_ = item.linkName;
    fileType_ = item.fileType();
    下载方式选择();
}

void ItemJob::下载方式选择()
{
    enter(Step::Naming);
    const RunOptions& o = *options_;
    extension_ = targetExtension(fileType_);
    fileExtension_ = extension_;
    name_ = targetName(o.names, status_.url, linkName_);
    const bool ownName = own_ && !own_->fileName.isEmpty();
    if (ownName) {
        const qsizetype dot = own_->fileName.lastIndexOf(QLatin1Char('.'));
        name_ = targetName(NameSource::LinkName, status_.url, dot > 0 ? own_->fileName.left(dot) : own_->fileName);
        fileExtension_ = targetExtension(dot > 0 ? own_->fileName.mid(dot + 1) : QString());
    }

    if (!QFileInfo(o.folder).isDir() && !QDir().mkdir(o.folder))
        return fail();

    folder_ = o.folder;
    const bool tree = o.createTree && status_.url.contains(QLatin1String("://"));
    if (tree || o.types.on) {
        folder_ = targetFolder(o.folder, status_.url, extension_, tree, o.types);
        const int opened = openTreeFolder(o.folder, folder_);
        if (opened < 0)
            return failOutside(errno, qt_error_string(errno));
        ::close(opened);
    }
    // An address that names no file of its own is fetched first and named after the answer, then
    // the target is claimed and settled as any other. Only the download method sees the answer.
    nameAfterAnswer_ = o.names == NameSource::FileName && o.useDownloadMethod && !urlNamesFile(status_.url) && !ownName;
    order_ = context_.targets.enter(targetFolderKey(folder_),
                                    nameAfterAnswer_ ? QStringList() : targetFamilies(name_, fileExtension_));
    if (!nameAfterAnswer_)
        return claim();
    fetch();
}

void ItemJob::claim()
{
    if (status_.result)
        return;  // stopped while it waited for an item before it
    if (!std::exchange(claimed_, true)) {
        enter(Step::Claiming);
        if (nameAfterAnswer_)
            context_.targets.describe(order_, targetFamilies(name_, fileExtension_));
    }
    if (!context_.targets.mayClaim(order_, guarded([this] { claim(); })))
        return;  // an earlier item may go there: this one meets the policy once that one is through
    if (stopped_)
        return end(itemResult(itemtexts::stateFailed, Reason::Stopped), Step::Stopped);

    const ClashPolicy policy = options_->clash;
    renameCount_ = 0;
    target_ = targetPath(folder_, name_, fileExtension_);
    while (fileExists(target_)) {
        if (policy == ClashPolicy::Skip) {
            if (temporary_)
                temporary_->remove();  // fetched before its name was known
            return succeed(Reason::Skipped);
        }
        if (policy == ClashPolicy::Overwrite)
            break;
        target_ = numberedPath(folder_, name_, ++renameCount_, fileExtension_);
    }
    if (nameAfterAnswer_)
        return checkAndStore();
    fetch();
}

void ItemJob::fetch()
{
    enter(Step::Transferring);
    const RunOptions& o = *options_;
    const QString shownTarget = nameAfterAnswer_ ? targetPath(folder_, name_, fileExtension_) : target_;
    context_.detail.transferStarts(status_, run_.locate(*this), linkName_, shownTarget);

    temporary_ = context_.temporaries.take();
    std::optional<Continuation> from;
    if (o.useDownloadMethod)
        from = takeKeptFile();
    if (!from && temporary_->create(o.folder, o.keptDays).isEmpty())
        return failOutside(temporary_->failure().code, temporary_->failure().text());

    if (o.useDownloadMethod) {
        if (o.storeInInfoLibrary && !o.storeInFolder && !isWebPageExtension(extension_))
            return fail();  // only pages can go into the info library alone
        kept_ = std::make_shared<KeptBytes>(from.value_or(Continuation{}));
        LvDownloadFile();
    } else {
        // The browser loads one page at a time.
        context_.steps.whenFree(guarded([this] {
            PageResult page;
            if (context_.fetchPage && !stopped_)
                page = context_.fetchPage(status_.url, pageUserAgent(status_.url, options_->sites),
                                          temporary_->handle(), [this] { return stopped_; });
            failure_ = page.error;
            if (stopped_)
                return end(itemResult(itemtexts::stateFailed, Reason::Stopped), Step::Stopped);
            fetched(isWebPageExtension(extension_) && page.ok);
        }));
    }
}

std::optional<Continuation> ItemJob::takeKeptFile()
{
    const QString& folder = options_->folder;
    std::optional<ResumeRecord> record;
    // With no record at all, no name needs hashing.
    if (context_.records.isEmpty())
        return std::nullopt;
    if (context_.records.contains(resume::recordName(status_.url, folder))) {
        record = resume::read(status_.url, folder);
    } else if (!target_.isEmpty()) {
        // A new address for the same file (a signed link given again): the kept bytes are its target's,
        // and the server's validator, asked with If-Range, tells whether they still are its bytes.
        if (!context_.keptTargets) {
            context_.keptTargets.emplace();
            for (const auto& [name, kept] : resume::readAll())
                context_.keptTargets->emplace(std::pair(kept.folder, kept.target), kept.url);
        }
        const auto earlier = context_.keptTargets->find(std::pair(folder, target_));
        if (earlier != context_.keptTargets->end() && earlier->second != status_.url.trimmed() &&
            !earlier->second.isEmpty()) {
            record = resume::read(earlier->second, folder);
            const QString oldUrl = earlier->second;
            context_.keptTargets->erase(earlier);  // one item takes it
            if (record && record->target == target_ && !record->kept.validator().isEmpty()) {
                // Its record goes under the new address from now on.
                resume::drop(oldUrl, folder);
                context_.records.remove(resume::recordName(oldUrl, folder));
            } else {
                record.reset();
            }
        }
    }
    if (!record)
        return std::nullopt;
    recorded_ = true;
    // The file is where this run makes its temporary files, and still the recorded one.
    std::optional<Continuation> from;
    if (QDir::cleanPath(QFileInfo(record->file).absolutePath()) == QDir::cleanPath(folder))
        from = temporary_->adopt(*record);
    if (from && !options_->continueKept) {
        temporary_->remove();  // asked to start afresh: the kept bytes go
        from.reset();
    }
    return from;
}

void ItemJob::checkpoint()
{
    if (!kept_ || (status_.step != Step::Transferring && status_.step != Step::WaitingToRetry))
        return;
    const quint64 version = kept_->version();
    if (version == recordedVersion_)
        return;
    const Continuation now = kept_->snapshot();
    if (!Protocol::of(status_.url).canContinue(now))
        return;
    recordedVersion_ = version;
    record(now);
}

void ItemJob::record(const Continuation& kept, bool lettingGo)
{
    if (!temporary_ || temporary_->handle() < 0)
        return;
    // The writer flushes the file through its own descriptor: this one may be closed meanwhile.
    const int copy = ::fcntl(temporary_->handle(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    // The copy shares the file's lock: a file let go is free for the next run at once, not only
    // once the writer is through with it. The run's own record keeps a sweep away meanwhile.
    if (lettingGo)
        ::flock(copy, LOCK_UN);
    ResumeRecord r;
    r.url = status_.url;
    r.folder = options_->folder;
    r.target = target_;
    r.file = temporary_->path();
    r.device = temporary_->device();
    r.inode = temporary_->inode();
    r.owner = ::getuid();
    r.size = openFileSize(copy);
    r.kept = kept;
    resume::save(r, copy);
    context_.records.insert(resume::recordName(status_.url, r.folder));
    recorded_ = true;
}

void ItemJob::LvDownloadFile()
{
    // Each attempt takes up what the file holds: a retry continues from the bytes the last one kept.
    const RunOptions& o = *options_;
    FetchRequest request;
    request.url = status_.url.trimmed();
    request.protocol = &Protocol::of(request.url);
    request.file = temporary_->handle();
    request.kept = kept_;
    request.segments = o.limits.segments;
    request.perSite = o.limits.perSite;
    request.share = ownShare_ ? ownShare_ : context_.share;
    if (own_)
        request.headers = own_->headers;
    const QUrl address(request.url, QUrl::TolerantMode);
    request.proxy = o.proxy.routeFor(address.scheme(), address.host());
    request.trust = o.trust;
    request.responseWait = o.responseWait;
    if (o.checksums && !o.checksums->entries.empty()) {
        // The name may come with the answer: the kind of the list's first digest stands for it then.
        const std::optional<Digest> expected = expectedDigest();
        request.digest = expected ? expected->kind : o.checksums->entries.front().digest.kind;
    }
    askAsSitesSay(request, o.sites);
    ++status_.attempts;
    fetch_ = context_.fetcher.start(request, *this);
}

void ItemJob::fetchPhase(FetchPhase phase)
{
    context_.detail.fetchPhase(status_, phase);
}

void ItemJob::fetchConnections(int count)
{
    status_.connections = count;
    context_.detail.fetchConnections(status_, count);
    run_.progressed(*this);
}

void ItemJob::fetchLength(qint64 length)
{
    status_.length = length;
    status_.bytes = 0;
    context_.detail.fetchLength(status_, length);
    run_.progressed(*this);
}

void ItemJob::fetchProgress(qint64 received, qint64 length)
{
    status_.bytes = received;
    status_.length = length;
    context_.detail.fetchProgress(status_, received, length);
    run_.progressed(*this);
}

void ItemJob::fetchEnded(const FetchResult& result)
{
    fetch_ = 0;
    status_.connections = 0;
    lastFetch_ = result;
    context_.detail.fetchEnded(status_, result);
    if (result.whole()) {
        serverName_ = contentDispositionFileName(result.headers.disposition);
        contentType_ = result.headers.contentType;
    }
    if (!result.whole() && result.transient() && status_.attempts <= options_->limits.retries && !stopped_) {
        kept_ = result.kept ? result.kept : std::make_shared<KeptBytes>(Continuation{});
        return waitToRetry(result.headers.retryAfter);
    }
    transferred(result);
}

void ItemJob::waitToRetry(std::optional<std::chrono::seconds> retryAfter)
{
    const int attempt = status_.attempts;
    const std::chrono::milliseconds wait =
        retryWait(attempt, options_->firstRetryWait, retryAfter, QRandomGenerator::global()->generateDouble());
    enter(Step::WaitingToRetry);
    context_.detail.retryWaits(status_, attempt, wait);
    if (!retryTimer_) {
        retryTimer_ = std::make_unique<QTimer>();
        retryTimer_->setSingleShot(true);
        retryTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] { retry(); });
    }
    retryDue_ = QDeadlineTimer(wait, Qt::PreciseTimer);
    retryTimer_->start(wait);
}

void ItemJob::retry()
{
    if (!retryDue_.hasExpired() && !stopped_) {
        retryTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(retryDue_.remainingTimeAsDuration()));
        return;
    }
    if (stopped_) {
        // Stopped while waiting: what the failed attempt brought is kept as a stop keeps it.
        FetchResult stopped;
        stopped.stopped = true;
        stopped.kept = kept_;
        return transferred(stopped);
    }
    enter(Step::Transferring);
    LvDownloadFile();
}

void ItemJob::transferred(const FetchResult& result)
{
    if (!result.whole() && result.kept && temporary_ && temporary_->isIntact()) {
        const Continuation kept = result.kept->snapshot();
        if (Protocol::of(status_.url).canContinue(kept)) {
            // While it waits for a later run the file takes only the disk its bytes need.
            releaseUnfilled(temporary_->handle(), kept.written, kept.length);
            record(kept, true);
            temporary_->keep();
            keptShare_ = int(kept.bytes() * 100 / kept.length);  // as the list paints a kept share
            return fetched(false);
        }
    }
    if (recorded_)
        resume::drop(status_.url, options_->folder);
    recorded_ = false;
    fetched(result.whole());
}

void ItemJob::fetched(bool ok)
{
    if (!ok)
        return fail();
    if (nameAfterAnswer_) {
        // Without a name from the server the address's own stands.
        if (const std::optional<NameAndExtension> named = serverTargetName(serverName_)) {
            name_ = named->name;
            fileExtension_ = named->extension;
        }
        return claim();
    }
    checkAndStore();
}

std::optional<Digest> ItemJob::expectedDigest() const
{
    if (!options_->checksums)
        return std::nullopt;
    return findDigest(*options_->checksums,
                      {QFileInfo(target_).fileName(), serverName_, QUrl(status_.url).fileName()});
}

void ItemJob::checkAndStore()
{
    const std::optional<Digest> expected = expectedDigest();
    if (!expected || !temporary_)
        return stored(保存下载文件到指定路径());
    enter(Step::Storing);
    // Its own descriptor: the job may stop and give its file back while the digest is read.
    const int copy = ::fcntl(temporary_->handle(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return failOutside(errno, qt_error_string(errno));
    const std::shared_ptr<StreamDigest> taken = lastFetch_ ? lastFetch_->digest : nullptr;
    auto found = std::make_shared<std::optional<Digest>>();
    auto readError = std::make_shared<int>(0);
    std::function<void()> done = guarded([this, expected = *expected, found, readError] {
        if (stopped_)
            return fail();
        if (!*found)
            return failOutside(*readError, qt_error_string(*readError));
        digest_ = found->value().text();
        if (!(**found == expected)) {
            checksumMismatch_ = digestMismatch(expected, **found);
            // Another file than the one asked for: nothing of it is kept for a later run.
            temporary_->remove();
            if (recorded_)
                resume::drop(status_.url, options_->folder);
            recorded_ = false;
            return fail();
        }
        stored(保存下载文件到指定路径());
    });
    QThreadPool::globalInstance()->start([copy, taken, kind = expected->kind, found, readError, done] {
        const qint64 size = openFileSize(copy);
        StreamDigest fresh(kind);
        // What was taken while the bytes were written stands when it took them in order; the rest,
        // or a file that came in pieces, is read now.
        StreamDigest& digest =
            taken && !taken->broken() && taken->kind() == kind && taken->taken() <= size ? *taken : fresh;
        if (size >= 0 && digest.readFrom(copy, size))
            *found = digest.result(size);
        else
            *readError = errno;
        ::close(copy);
        QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
    });
}

void ItemJob::stored(bool ok)
{
    if (!ok)
        return fail();
    if (options_->storeInFolder)
        return place(false);
    succeed();
}

bool ItemJob::保存下载文件到指定路径()
{
    enter(Step::Storing);
    const RunOptions& o = *options_;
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
    if (page && o.showPagePictures)
        addBaseHref(file, status_.url);
    // Opened from disk, the page has only its own declarations to read it by: they say what the
    // server said, which the browser followed. Put in after the base reference, it stands first in the head.
    if (page)
        declareServedCharset(file, contentType_);

    if (o.storeInInfoLibrary) {
        bool stored = false;
        const qint64 size = openFileSize(file);
        if (size >= 0 && size < infoLibraryLimit) {
            QString content = QStringLiteral("Vantro保存链接");
            if (page) {
                if (const std::optional<QByteArray> bytes = readOpenFile(file))
                    content = pageText(*bytes);
            }
            stored = context_.writeInfoLibrary && context_.writeInfoLibrary(name_, status_.url, content, o.articleType);
        }
        // With the info library as the only destination, a page it did not take, or could not
        // take for its size, is lost.
        if (!stored && !o.storeInFolder)
            return false;
    }
    return true;
}

void ItemJob::place(bool mayAsk)
{
    if (status_.result)
        return;  // stopped while the question waited
    if (status_.step != Step::Placing)
        enter(Step::Placing);
    TemporaryFile& temp = *temporary_;
    const ClashPolicy policy = options_->clash;
    for (;;) {
        if (policy == ClashPolicy::Rename && renameCount_ >= 2) {
            const QFileInfo previous(numberedPath(folder_, name_, renameCount_ - 1, fileExtension_));
            if (previous.isFile() && previous.size() == openFileSize(temp.handle())) {
                SameFileChoice& choice = context_.sameFile;
                switch (choice.option) {
                case SameFileOption::AlwaysSkip:
                    return succeed(Reason::Skipped);
                case SameFileOption::AlwaysAsk:
                    if (!mayAsk)
                        return context_.steps.whenFree(guarded([this] {
                            if (stopped_)
                                return end(itemResult(itemtexts::stateFailed, Reason::Stopped), Step::Stopped);
                            place(true);
                        }));
                    choice = context_.host.askSameFile(choice);
                    if (choice.leaveUnmoved)
                        return succeed(Reason::Skipped);
                    break;
                case SameFileOption::AlwaysRename:
                    break;
                }
            }
        }
        // A target that still cannot be written fails the item: the file is not where the list says.
        // The folder is walked again: a link put in place of one of its levels meanwhile leads nowhere.
        errno = 0;  // a refusal of our own, such as a file that is no longer ours, tells no system error
        const int folder = openTreeFolder(options_->folder, folder_);
        const Placing placed =
            folder < 0 ? Placing::Failed : temp.placeAt(folder, target_, policy == ClashPolicy::Overwrite);
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        switch (placed) {
        case Placing::Placed:
            return succeed();
        case Placing::Failed:
            return error != 0 ? failOutside(error, qt_error_string(error)) : fail();
        case Placing::Taken:
            break;
        }
        // Someone put a file there after the check: it is theirs.
        if (policy == ClashPolicy::Skip) {
            temp.remove();
            return succeed(Reason::Skipped);
        }
        do
            target_ = numberedPath(folder_, name_, ++renameCount_, fileExtension_);
        while (fileExists(target_));
    }
}

void ItemJob::stop()
{
    if (stopped_ || status_.result)
        return;
    stopped_ = true;
    switch (status_.step) {
    case Step::Claiming:
        // Waiting for an item before it, which may take long: it ends now.
        return end(itemResult(itemtexts::stateFailed, Reason::Stopped), Step::Stopped);
    case Step::Transferring:
        if (fetch_)
            context_.fetcher.cancel(fetch_);
        break;
    case Step::WaitingToRetry:
        // The wait ends as soon as the event loop is back.
        retryTimer_->start(0);
        break;
    default:
        break;  // the step in hand sees the stop when it is through
    }
}

void ItemJob::failOutside(int error, const QString& text)
{
    failure_ = text;
    failureCode_ = error;
    context_.detail.failedOutside(status_, text);
    fail();
}

void ItemJob::succeed(Reason reason)
{
    ItemResult result = itemResult(itemtexts::stateDownloaded, reason);
    if (lastFetch_)
        result.httpStatus = lastFetch_->answeredBy == &Protocol::web ? int(lastFetch_->status) : 0;
    end(result, Step::Done);
}

void ItemJob::fail()
{
    ItemResult result = itemResult(itemtexts::stateFailed, Reason::Other);
    if (stopped_) {
        result.reason = Reason::Stopped;
    } else if (!checksumMismatch_.isEmpty()) {
        result.reason = Reason::Checksum;
        result.text = checksumMismatch_;
    } else if (!failure_.isEmpty() || failureCode_ != 0) {
        result.reason = failureCode_ != 0 ? Reason::Disk : Reason::Other;
        result.code = failureCode_;
        result.text = failure_;
    } else if (lastFetch_ && !lastFetch_->whole()) {
        result.reason = reasonOf(*lastFetch_);
        result.code = result.reason == Reason::Disk ? lastFetch_->fileError : lastFetch_->code;
        result.text = fetchErrorText(*lastFetch_, options_->trust);
    }
    if (lastFetch_ && lastFetch_->answeredBy == &Protocol::web)
        result.httpStatus = int(lastFetch_->status);
    end(result, stopped_ ? Step::Stopped : Step::Failed);
}

void ItemJob::end(ItemResult result, Step step)
{
    if (status_.result)
        return;
    if (retryTimer_)
        retryTimer_->stop();
    // The next items that could take the same name may go on now; a file left here waits in its slot.
    if (order_)
        context_.targets.leave(std::exchange(order_, 0));
    if (temporary_)
        context_.temporaries.giveBack(std::exchange(temporary_, nullptr));
    result.target = target_;
    result.keptShare = keptShare_;
    result.digest = digest_;
    if (lastFetch_ && lastFetch_->kept)
        result.held = lastFetch_->kept->snapshot().bytes();
    status_.connections = 0;
    status_.rate = 0;
    status_.step = step;
    status_.result = std::move(result);
    run_.ended(*this);
}

}  // namespace quorvex
