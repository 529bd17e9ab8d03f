#include "core/download/TransferWorker.h"

#include "core/download/CurlMulti.h"
#include "core/download/DownloadUi.h"
#include "core/download/OpenFile.h"
#include "core/download/Transfer.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/socket.h>
#include <unistd.h>

namespace quorvex {

namespace {

// Painting every part of a fast body would cost more than receiving it.
constexpr qint64 paintIntervalMs = 50;
// Large reads keep a loopback gigabyte at curl's own speed.
constexpr long receiveBufferSize = 512 * 1024;
const char* protocols(TransferWorker::Reach reach)
{
    return reach == TransferWorker::Reach::Web ? "http,https" : "http,https,ftp";
}

QString kiloBytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 2);
}

QString phaseText(TransferPhase phase)
{
    switch (phase) {
    case TransferPhase::Resolving:
        return QStringLiteral(" 查询主机的 IP ...");
    case TransferPhase::Resolved:
        return QStringLiteral(" 已经查到主机的 IP!");
    case TransferPhase::Connecting:
        return QStringLiteral(" 连接中 ...");
    case TransferPhase::Connected:
        return QStringLiteral(" 连接成功!");
    case TransferPhase::Sending:
        return QStringLiteral(" 请求传送数据 ...");
    case TransferPhase::Sent:
        return QStringLiteral(" 请求传送数据成功!");
    case TransferPhase::Waiting:
        return QStringLiteral(" 正在等候回应 ...");
    case TransferPhase::Receiving:
        return QStringLiteral(" 数据接收中 ...");
    case TransferPhase::Complete:
        return QStringLiteral(" 接收完毕!");
    default:
        return QString::number(static_cast<int>(phase));
    }
}

}  // namespace

// curl's calls into the running job, in the transfer thread.
struct TransferWorker::Callbacks {
    static size_t onWrite(char* data, size_t size, size_t count, void* self)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        TransferWorker& worker = *job.runner;
        const qint64 bytes = static_cast<qint64>(size * count);
        job.lastByte.start();
        worker.decide(job);
        worker.setPhase(job, TransferPhase::Receiving);
        {
            std::lock_guard lock(job.fileLock);
            if (job.abandoned)
                return CURL_WRITEFUNC_ERROR;
            if (!writeOpenFile(job.file, data, bytes, job.received)) {
                job.fileError = errno;  // a full disk or a file too large: the user is told which
                return CURL_WRITEFUNC_ERROR;
            }
        }
        job.received += bytes;
        // curl waits for an FTP server's closing reply inside this very call, for as long as the
        // server holds it back: the whole body is shown before.
        const bool whole = job.ftp && job.received == job.length;
        if (whole || job.lastPaint.hasExpired(paintIntervalMs)) {
            worker.paint(job);
            worker.flush();
        }
        return static_cast<size_t>(bytes);
    }

    // HTTP header lines, and the replies of an FTP server.
    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        TransferWorker& worker = *job.runner;
        const size_t bytes = size * count;
        const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(bytes)).trimmed();
        job.lastByte.start();
        if (line.startsWith("HTTP/")) {
            job.inHttpHeader = true;
            job.hasLocation = false;
            job.locationIsFtp = false;
            worker.setPhase(job, TransferPhase::Receiving);
        } else if (job.inHttpHeader && line.toLower().startsWith("location:")) {
            job.hasLocation = true;
            job.locationIsFtp = line.mid(9).trimmed().left(4).toLower() == "ftp:";
        } else if (job.inHttpHeader && line.isEmpty()) {
            job.inHttpHeader = false;
            long status = 0;
            curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
            // A redirect that curl follows and an error that it refuses are not the answer.
            const bool followed = status / 100 == 3 && job.hasLocation;
            if (followed && job.locationIsFtp && worker.reach_ == Reach::Web) {
                job.redirectsToFtp = true;
                return 0;  // ends the job before any byte of the body
            }
            if (status >= 200 && status < 400 && !followed)
                worker.decide(job);
        }
        return bytes;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // curl reports progress once it has handed the request to the socket.
        TransferJob& job = *static_cast<TransferJob*>(self);
        TransferWorker& worker = *job.runner;
        if (job.phase == TransferPhase::Sending) {
            worker.setPhase(job, TransferPhase::Sent);
            worker.setPhase(job, TransferPhase::Waiting);
        }
        return 0;
    }

    static int onSocketOpened(void* self, curl_socket_t, curlsocktype purpose)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN) {
            job.connected = true;
            job.lastByte.start();
            job.runner->setPhase(job, TransferPhase::Resolved);
            job.runner->setPhase(job, TransferPhase::Connecting);
        }
        return CURL_SOCKOPT_OK;
    }

    // Called on a new or a reused connection, right before the request goes out.
    static int onConnected(void* self, char*, char*, int, int)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        if (!job.connected) {  // a connection another job left behind
            job.connected = true;
            job.lastByte.start();
        }
        job.runner->setPhase(job, TransferPhase::Connected);
        job.runner->setPhase(job, TransferPhase::Sending);
        return CURL_PREREQFUNC_OK;
    }
};

void TransferJob::rewind()
{
    error[0] = '\0';
    inHttpHeader = hasLocation = locationIsFtp = redirectsToFtp = false;
    decided = false;
    length = -1;
    ftp = false;
    received = 0;
    code = CURLE_OK;
    fileError = 0;
}

TransferWorker::TransferWorker(Transfer& home, Reach reach) : home_(home), reach_(reach), idle_(this), flushTimer_(this)
{
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &TransferWorker::flush);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &TransferWorker::checkSilence);
}

TransferWorker::~TransferWorker()
{
    multi_.reset();  // drops running handles unreported; connections close through onCloseSocket
    for (const auto& [easy, job] : jobs_)
        curl_easy_cleanup(easy);
}

void TransferWorker::checkSilence()
{
    std::vector<CURL*> silent;
    qint64 next = -1;
    // With more jobs than connections a site may have, curl may hold a job back until one comes
    // free: that job is not silent.
    const bool mayBeHeldBack = perSite_ > 0 && qsizetype(jobs_.size()) > perSite_;
    for (const auto& [easy, job] : jobs_) {
        if (mayBeHeldBack && !job->connected)
            continue;
        const qint64 left = job->responseWait.count() - job->lastByte.elapsed();
        if (left <= 0)
            silent.push_back(easy);
        else if (next < 0 || left < next)
            next = left;
    }
    for (CURL* easy : silent)
        multi_->stop(easy, CURLE_OPERATION_TIMEDOUT);
    if (!jobs_.empty())
        idle_.start(static_cast<int>(next >= 0 ? next : 100));
}

void TransferWorker::setPerSite(int connections)
{
    perSite_ = connections;
    if (multi_)
        multi_->setPerSite(connections);
}

void TransferWorker::start(const std::shared_ptr<TransferJob>& job)
{
    {
        std::lock_guard lock(job->fileLock);
        if (job->abandoned)
            return;
    }
    if (!multi_) {
        multi_ = std::make_unique<CurlMulti>([this](CURL* easy, CURLcode code) { finish(easy, code); });
        if (perSite_ > 0)
            multi_->setPerSite(perSite_);
    }
    job->easy = curl_easy_init();
    jobs_[job->easy] = job;
    configure(*job);
    setPhase(*job, TransferPhase::Resolving);
    job->lastByte.start();
    if (!idle_.isActive())
        idle_.start(static_cast<int>(job->responseWait.count()));
    if (!multi_->start(job->easy))
        finish(job->easy, CURLE_FAILED_INIT);
}

void TransferWorker::stop(const std::shared_ptr<TransferJob>& job)
{
    if (job->easy && jobs_.contains(job->easy) && jobs_[job->easy] == job)
        multi_->stop(job->easy, CURLE_ABORTED_BY_CALLBACK);
}

void TransferWorker::hangUp()
{
    std::lock_guard lock(socketsLock_);
    for (const curl_socket_t socket : sockets_)
        ::shutdown(socket, SHUT_RD);
}

curl_socket_t TransferWorker::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto* worker = static_cast<TransferWorker*>(self);
    std::lock_guard lock(worker->socketsLock_);
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        worker->sockets_.insert(socket);
    return socket;
}

int TransferWorker::onCloseSocket(void* self, curl_socket_t socket)
{
    // Under the lock: hangUp() must never reach a number the system has given to another file.
    auto* worker = static_cast<TransferWorker*>(self);
    std::lock_guard lock(worker->socketsLock_);
    worker->sockets_.erase(socket);
    return ::close(socket);
}

void TransferWorker::configure(TransferJob& job)
{
    static const QByteArray userAgent = QByteArrayLiteral("Quorvex/" QUORVEX_VERSION);
    CURL* easy = job.easy;
    curl_easy_setopt(easy, CURLOPT_URL, job.url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols(reach_));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols(reach_));
    // An error page is not the resource.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // A stop must not wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // curl waits for an FTP server's closing replies inside its own call; within the response
    // wait, not curl's two minutes, such a job ends by itself.
    const auto replyWait = std::chrono::ceil<std::chrono::seconds>(job.responseWait);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<qint64>(1, replyWait.count())));
    // The route the probe takes, never one curl finds in the environment by itself: "" goes straight.
    // A redirected host is held to the same bypass list.
    const net::ProxyRoute& route = job.proxy;
    curl_easy_setopt(easy, CURLOPT_PROXY, route.server ? route.server->curlAddress().constData() : "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, route.noProxy.toUtf8().constData());
    if (route.server) {
        if (!route.server->user.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, route.server->user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, route.server->password.toUtf8().constData());
        }
        // FTP through an HTTP proxy goes through its tunnel, as the probe's FTP dialogue does.
        const bool ftp = job.url.left(4).toLower() == "ftp:";
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL,
                         ftp && route.server->kind == net::ProxyServer::Kind::Http ? 1L : 0L);
    }
    // A connection outlives its job in curl's cache: these calls go to the worker, which does too.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &TransferWorker::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &TransferWorker::onCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Callbacks::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Callbacks::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Callbacks::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Callbacks::onSocketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &job);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Callbacks::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &job);
}

void TransferWorker::finish(CURL* easy, CURLcode code)
{
    const auto found = jobs_.find(easy);
    if (found == jobs_.end())
        return;
    const std::shared_ptr<TransferJob> job = found->second;
    jobs_.erase(found);
    if (jobs_.empty())
        idle_.stop();
    job->code = code;
    if (code == CURLE_OK) {
        decide(*job);  // a body-less answer decides only here
        // curl checks this too; a short body must never pass for the whole file.
        if (job->length >= 0 && job->received < job->length)
            job->code = CURLE_PARTIAL_FILE;
    }
    curl_easy_cleanup(easy);
    job->easy = nullptr;
    if (!job->redirectsToFtp) {  // the transfer thread writes the file from the start
        if (job->decided)
            paint(*job);
        if (job->code == CURLE_OK)
            setPhase(*job, TransferPhase::Complete);
    }
    send([home = &home_, job] { home->ended(job); });
    flush();
}

void TransferWorker::setPhase(TransferJob& job, TransferPhase phase)
{
    // Phases only move on: a second connection (FTP data) does not take the line back.
    if (phase <= job.phase)
        return;
    job.phase = phase;
    show(job, [text = phaseText(phase)](DownloadUi& ui) { ui.setConnectionLine(text); });
}

void TransferWorker::decide(TransferJob& job)
{
    if (job.decided || !job.easy)
        return;
    job.decided = true;
    curl_off_t length = -1;
    curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    job.length = length;
    const char* scheme = nullptr;
    curl_easy_getinfo(job.easy, CURLINFO_SCHEME, &scheme);
    job.ftp = scheme && qstricmp(scheme, "ftp") == 0;
    job.lastPaint.start();
    if (length >= 0) {
        // The bar counts one more than the bytes; the largest length a header can give has no more.
        const qint64 maximum = length < std::numeric_limits<qint64>::max() ? length + 1 : length;
        show(job, [maximum, size = QLatin1String("0/") + kiloBytes(length) + QLatin1String(" KB")](DownloadUi& ui) {
            ui.setProgressMaximum(maximum);
            ui.setProgressValue(0);
            ui.setSizeLine(size);
        });
    }
}

void TransferWorker::paint(TransferJob& job)
{
    job.lastPaint.start();
    if (job.length >= 0) {
        show(job, [value = job.received + 1, size = kiloBytes(job.received) + QLatin1Char('/') + kiloBytes(job.length) +
                                                    QLatin1String(" KB")](DownloadUi& ui) {
            ui.setProgressValue(value);
            ui.setSizeLine(size);
        });
    } else {
        show(job, [size = kiloBytes(job.received) + QLatin1String(" KB")](DownloadUi& ui) { ui.setSizeLine(size); });
    }
}

void TransferWorker::show(TransferJob& job, std::function<void(DownloadUi&)> write)
{
    send([home = &home_, job = job.shared_from_this(), write = std::move(write)] { home->show(job, write); });
}

void TransferWorker::send(std::function<void()> call)
{
    if (thread() == home_.thread()) {
        call();
        return;
    }
    outbox_.push_back(std::move(call));
    if (!flushTimer_.isActive())
        flushTimer_.start(paintIntervalMs);
}

void TransferWorker::flush()
{
    flushTimer_.stop();
    if (!outbox_.empty())
        home_.post(std::exchange(outbox_, {}));
}

}  // namespace quorvex
