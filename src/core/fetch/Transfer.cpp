#include "core/fetch/Transfer.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/ContentDisposition.h"
#include "core/download/DownloadUi.h"
#include "core/download/KeptBytes.h"
#include "core/download/OpenFile.h"
#include "core/download/Paths.h"
#include "core/download/Retries.h"
#include "core/fetch/TransferWorker.h"
#include "core/net/Proxy.h"

#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <unistd.h>

namespace quorvex {

namespace {

// The window's texts for this engine.
const QString successText = QStringLiteral("下载成功！");
const QString receivedText = QStringLiteral("数据接收完毕!");
const QString badAddressText = QStringLiteral("地址错误，请重输一遍！");
const QString connectFailedText = QStringLiteral("网络连接失败！");
const QString rangeMismatchText = QStringLiteral("服务器返回的范围与请求不符");
const QString errorStateText = QStringLiteral(" 发生错误!");
const QString outOfFilesText = QStringLiteral("打开的文件太多，已减少同时连接");
const QString libcurlSource = QStringLiteral("libcurl");
const QString fileSource = QStringLiteral("file");

QString statusText(int code, const QString& message)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return badAddressText;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return connectFailedText;
    default:
        return QString::number(code) + message;
    }
}

}  // namespace

bool clsDownload::Get_File(const QString& sURLFileName, int saveFile)
{
    return transfer_.fetchNow(sURLFileName, saveFile);
}

Transfer::Transfer(DownloadUi& ui, const Activity& activity, QObject* parent)
    : QObject(parent), ui_(ui), activity_(activity),
      web_(std::make_unique<TransferWorker>(*this, TransferWorker::Reach::Web, share_)),
      ftp_(new TransferWorker(*this, TransferWorker::Reach::WebAndFtp, share_))
{
    thread_.setObjectName(QStringLiteral("transfer"));
    ftp_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, ftp_, &QObject::deleteLater);
    thread_.start();
}

Transfer::~Transfer()
{
    cancel();
    ftp_->hangUp();  // the answer to QUIT is not waited for either
    thread_.quit();
    thread_.wait();
}

void Transfer::cancel()
{
    bool ftp = false;
    for (const std::shared_ptr<TransferJob>& job : std::exchange(current_, {})) {
        {
            std::lock_guard lock(job->fileLock);
            job->abandoned = true;
        }
        if (job->runner == web_.get()) {
            web_->stop(job);
        } else {
            ftp = true;
            QMetaObject::invokeMethod(
                ftp_, [worker = ftp_, job] { worker->stop(job); }, Qt::QueuedConnection);
        }
        // The caller may be inside one of curl's calls: the job's end comes from the event loop.
        QMetaObject::invokeMethod(this, std::exchange(job->ended, nullptr), Qt::QueuedConnection);
    }
    if (ftp)
        ftp_->hangUp();  // curl may be waiting inside its own call for a reply the server holds back
}

void Transfer::setPerSite(int connections)
{
    web_->setPerSite(connections);
    QMetaObject::invokeMethod(
        ftp_, [worker = ftp_, connections] { worker->setPerSite(connections); }, Qt::QueuedConnection);
}

void Transfer::setSpeedLimit(const SpeedLimit& limit)
{
    share_.setLimit(limit);
}

bool Transfer::conclude(const Outcome& outcome, bool ftp, DownloadUi& ui)
{
    if (outcome.stopped)
        return false;
    // Without a length only a body that arrived counts.
    const bool ok = outcome.failure.code == CURLE_OK && (ftp || outcome.length >= 0 || outcome.received > 0);
    if (ok) {
        ui.setCaption(successText);
        ui.setStatusLine(successText);
    } else if (outcome.failure.code != CURLE_OK) {
        reportError(outcome, ui);
        return false;
    }
    ui.setConnectionLine(receivedText);
    return ok;
}

bool Transfer::LvDownloadFile(const QString& url, int file)
{
    const QString address = url.trimmed();
    QPointer<Transfer> alive(this);  // a destroyed transfer has no lines left to write
    const bool ftp = isFtpAddress(address);
    const bool fetched = ftp ? downloadFileBySystem(address, file) : fetchNow(address, file);
    if (!alive)
        return false;
    return conclude(last_, ftp, ui_) && fetched;
}

void Transfer::resume(const QString& url, int file, std::shared_ptr<KeptBytes> kept, DownloadUi& ui,
                      std::function<void(const FetchResult&)> done)
{
    const QString address = url.trimmed();
    const bool ftp = isFtpAddress(address);
    begin(address, file, kept, ui, [this, ftp, &ui, kept, done = std::move(done)](const Outcome& outcome) {
        FetchResult result;
        result.ok = conclude(outcome, ftp, ui);
        if (result.ok) {
            result.serverName = contentDispositionFileName(outcome.disposition);
            result.contentType = outcome.contentType;
        }
        if (!result.ok && !outcome.stopped) {
            result.transient = isTransientFailure(outcome.failure.code, outcome.status, outcome.ftp);
            result.retryAfter = retryAfterWait(outcome.retryAfter);
        }
        // A file that could not be written (a full disk) is not worth keeping.
        if (outcome.source != fileSource)
            result.kept = kept;
        done(result);
    });
}

bool Transfer::downloadFileBySystem(const QString& url, int file)
{
    // The transfer cuts the file, so nothing of an earlier one can pass for this one.
    clsDownload download(*this);
    return download.Get_File(url, file);
}

bool Transfer::fetchNow(const QString& url, int file)
{
    cancel();  // a transfer waited for is the only one
    last_ = Outcome{};
    // Shared with the end of the job, which may come after this call gave up on it.
    const auto waiting = std::make_shared<std::optional<Outcome>>();
    Wait wait(this);
    const auto finish = std::make_shared<std::function<void()>>([&wait] { wait.finish(); });
    begin(url, file, nullptr, ui_, [waiting, finish](const Outcome& outcome) {
        *waiting = outcome;
        if (*finish)
            (*finish)();
    });
    WaitEnd end = WaitEnd::Finished;
    if (!*waiting) {
        // The stop press runs inside this wait; a transfer of a run ends with the run.
        if (activity_.isDownloading)
            wait.stopWhen([this] { return !activity_.isDownloading; });
        end = wait.exec();
    }
    *finish = nullptr;
    if (end == WaitEnd::Destroyed)
        return false;  // the owner went away meanwhile; its destructor gave the job up
    if (end == WaitEnd::Stopped || !*waiting) {
        cancel();
        last_.stopped = true;
        return false;
    }
    last_ = **waiting;
    return last_.failure.code == CURLE_OK && !last_.stopped;
}

void Transfer::begin(const QString& url, int file, const std::shared_ptr<KeptBytes>& kept, DownloadUi& ui,
                     std::function<void(const Outcome&)> ended)
{
    const auto endWith = [this, &ended](Outcome outcome) {
        QMetaObject::invokeMethod(
            this, [ended = std::move(ended), outcome] { ended(outcome); }, Qt::QueuedConnection);
    };
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty()) {
        endWith(
            {false, {CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT))}, libcurlSource});
        return;
    }

    const bool ftp = isFtpAddress(url);
    const Continuation from = kept ? kept->snapshot() : Continuation{};
    const bool continuing = from.isContinuable(ftp);
    // Only a file with content is cut: ext4 writes a file that was truncated out to disk as soon as
    // it is closed, which costs a small file more than its fetch, and the temporary file is empty.
    const qint64 size = openFileSize(file);
    if (size < 0 || (!continuing && size > 0 && ::ftruncate(file, 0) != 0)) {
        endWith({false, {CURLE_WRITE_ERROR, qt_error_string(errno)}, fileSource});
        return;
    }
    if (kept && !continuing)
        kept->startAfresh({}, {}, -1);
    const auto job = std::make_shared<TransferJob>();
    job->kept = kept;
    if (continuing)
        job->resume = from;
    job->file = file;
    job->url = address.toEncoded();
    job->responseWait = responseWait_;
    job->segments = segments_;
    job->ui = &ui;
    job->proxy = proxy_.routeFor(address.scheme(), address.host());
    job->authorities = trust_.curlBlob();
    // A job given up ends stopped; the weak reference keeps the job from owning itself.
    job->ended = [ended, weak = std::weak_ptr<TransferJob>(job)] {
        const std::shared_ptr<TransferJob> job = weak.lock();
        Outcome outcome;
        outcome.stopped = !job || job->abandoned;
        if (job && !outcome.stopped) {
            if (job->code == CURLE_WRITE_ERROR && job->fileError != 0) {
                // A full disk or a file too large: curl only says that a write failed.
                outcome.failure = {job->code, qt_error_string(job->fileError)};
                outcome.source = fileSource;
            } else if (job->code == CURLE_RANGE_ERROR) {
                outcome.failure = {job->code, rangeMismatchText};  // curl's "range not delivered", told plainly
                outcome.source = libcurlSource;
            } else {
                // curl quotes a proxy it cannot read, login and all.
                outcome.failure = {job->code, net::withoutProxyPasswords(QString::fromUtf8(
                                                  job->error[0] ? job->error : curl_easy_strerror(job->code)))};
                outcome.source = libcurlSource;
            }
            outcome.length = job->length;
            outcome.received = job->received;
            outcome.disposition = job->reading.answer.disposition;
            outcome.contentType = job->reading.answer.contentType;
            outcome.status = job->status;
            outcome.ftp = job->ftp;
            outcome.retryAfter = job->retryAfter;
        }
        ended(outcome);
    };
    current_.insert(job);
    startOn(ftp ? ftp_ : web_.get(), job);
}

void Transfer::startOn(TransferWorker* worker, const std::shared_ptr<TransferJob>& job)
{
    job->runner = worker;
    if (worker == web_.get())
        worker->start(job);
    else
        QMetaObject::invokeMethod(
            worker, [worker, job] { worker->start(job); }, Qt::QueuedConnection);
}

void Transfer::post(std::vector<std::function<void()>> calls)
{
    QMetaObject::invokeMethod(
        this,
        [calls = std::move(calls)] {
            for (const std::function<void()>& call : calls)
                call();
        },
        Qt::QueuedConnection);
}

void Transfer::show(const std::shared_ptr<TransferJob>& job, const std::function<void(DownloadUi&)>& write)
{
    if (current_.contains(job))
        write(*job->ui);
}

void Transfer::ended(const std::shared_ptr<TransferJob>& job)
{
    if (!current_.contains(job))
        return;
    if (job->redirectsToFtp) {
        job->rewind();
        if (job->kept && openFileSize(job->file) != 0) {
            // What a continued address held is not what the FTP server sends.
            std::lock_guard lock(job->fileLock);
            if (::ftruncate(job->file, 0) != 0) {
                job->code = CURLE_WRITE_ERROR;
                job->fileError = errno;
                current_.erase(job);
                return std::exchange(job->ended, nullptr)();
            }
            job->kept->startAfresh({}, {}, -1);
        }
        startOn(ftp_, job);
        return;
    }
    current_.erase(job);
    std::exchange(job->ended, nullptr)();
}

void Transfer::outOfFiles()
{
    if (std::exchange(toldOutOfFiles_, true))
        return;
    if (onNotice) {
        onNotice(outOfFilesText);
    } else {
        ui_.setErrorLine(outOfFilesText);
        ui_.setStatusLine(outOfFilesText);
    }
}

void Transfer::reportError(const Outcome& outcome, DownloadUi& ui)
{
    const QString code = QString::number(outcome.failure.code);
    const QString& message = outcome.failure.description;
    const QString error = code + QLatin1Char(':') + message + QLatin1Char('/') + outcome.source;
    // A refused secure connection is told in words first, then as libcurl put it.
    const std::optional<net::TlsProblem> tls =
        outcome.source == libcurlSource ? net::curlTlsProblem(outcome.failure.code, message) : std::nullopt;
    const QString reason = tls ? trust_.reasonFor(*tls) : QString();
    ui.setErrorLine(tls ? reason + QStringLiteral("：") + error : error);
    ui.setConnectionLine(errorStateText + code + QLatin1Char(' ') + message);
    ui.setStatusLine(tls ? reason : statusText(outcome.failure.code, message));
}

}  // namespace quorvex
