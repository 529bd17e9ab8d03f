#include "core/download/Transfer.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/DownloadUi.h"
#include "core/download/OpenFile.h"
#include "core/download/TransferWorker.h"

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
const QString errorStateText = QStringLiteral(" 发生错误!");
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
    return transfer_.fetch(sURLFileName, saveFile);
}

Transfer::Transfer(DownloadUi& ui, const Activity& activity, QObject* parent)
    : QObject(parent), ui_(ui), activity_(activity),
      web_(std::make_unique<TransferWorker>(*this, TransferWorker::Reach::Web)),
      ftp_(new TransferWorker(*this, TransferWorker::Reach::WebAndFtp))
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
    const std::shared_ptr<TransferJob> job = std::exchange(current_, nullptr);
    if (!job)
        return;
    {
        std::lock_guard lock(job->fileLock);
        job->abandoned = true;
    }
    if (job->runner == web_.get()) {
        web_->stop(job);
    } else {
        // curl may be waiting inside its own call for a reply the server holds back.
        ftp_->hangUp();
        QMetaObject::invokeMethod(
            ftp_, [worker = ftp_, job] { worker->stop(job); }, Qt::QueuedConnection);
    }
    if (job->wait)
        job->wait->finish();
}

bool Transfer::LvDownloadFile(const QString& url, int file)
{
    const QString address = url.trimmed();
    QPointer<Transfer> alive(this);  // a destroyed transfer has no lines left to write
    bool ok = false;
    if (address.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        ok = downloadFileBySystem(address, file);
    } else {
        // Without a length only a body that arrived counts.
        ok = fetch(address, file) && (last_.length >= 0 || last_.received > 0);
    }
    if (!alive || last_.stopped)
        return false;
    if (ok) {
        ui_.setCaption(successText);
        ui_.setStatusLine(successText);
    } else if (last_.failure.code != CURLE_OK) {
        reportError();
        return false;
    }
    ui_.setConnectionLine(receivedText);
    return ok;
}

bool Transfer::downloadFileBySystem(const QString& url, int file)
{
    // The transfer cuts the file, so nothing of an earlier one can pass for this one.
    clsDownload download(*this);
    return download.Get_File(url, file);
}

bool Transfer::fetch(const QString& url, int file)
{
    cancel();  // one transfer at a time: a new one ends the one before
    last_ = Outcome{};
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty()) {
        last_.failure = {CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT))};
        last_.source = libcurlSource;
        return false;
    }

    // Only a file with content is cut: ext4 writes a file that was truncated out to disk as soon as
    // it is closed, which costs a small file more than its fetch, and the temporary file is empty.
    const qint64 size = openFileSize(file);
    if (size < 0 || (size > 0 && ::ftruncate(file, 0) != 0)) {
        last_.failure = {CURLE_WRITE_ERROR, qt_error_string(errno)};
        last_.source = fileSource;
        return false;
    }
    const auto job = std::make_shared<TransferJob>();
    job->file = file;
    job->url = address.toEncoded();
    job->responseWait = responseWait_;
    job->proxy = net::ProxySetup::read().routeFor(address.scheme(), address.host());

    Wait wait(this);
    job->wait = &wait;
    current_ = job;
    startOn(address.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0 ? ftp_ : web_.get(), job);
    // The stop press runs inside this wait; a transfer of a run ends with the run.
    if (activity_.isDownloading)
        wait.stopWhen([this] { return !activity_.isDownloading; });
    const WaitEnd end = wait.exec();
    if (end == WaitEnd::Destroyed)
        return false;  // the owner went away meanwhile; its destructor gave the job up
    if (end == WaitEnd::Stopped)
        cancel();
    if (current_ != job) {
        last_.stopped = true;
        return false;
    }
    current_ = nullptr;
    job->wait = nullptr;

    if (job->code == CURLE_WRITE_ERROR && job->fileError != 0) {
        last_.failure = {job->code, qt_error_string(job->fileError)};
        last_.source = fileSource;
    } else {
        last_.failure = {job->code, QString::fromUtf8(job->error[0] ? job->error : curl_easy_strerror(job->code))};
        last_.source = libcurlSource;
    }
    last_.length = job->length;
    last_.received = job->received;
    return job->code == CURLE_OK;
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
    if (job == current_)
        write(ui_);
}

void Transfer::ended(const std::shared_ptr<TransferJob>& job)
{
    if (job != current_)
        return;
    if (job->redirectsToFtp) {
        job->rewind();
        startOn(ftp_, job);
        return;
    }
    job->wait->finish();
}

void Transfer::reportError()
{
    const QString code = QString::number(last_.failure.code);
    const QString& message = last_.failure.description;
    ui_.setErrorLine(code + QLatin1Char(':') + message + QLatin1Char('/') + last_.source);
    ui_.setConnectionLine(errorStateText + code + QLatin1Char(' ') + message);
    ui_.setStatusLine(statusText(last_.failure.code, message));
}

}  // namespace quorvex
