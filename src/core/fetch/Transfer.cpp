#include "core/fetch/Transfer.h"

#include "core/download/OpenFile.h"
#include "core/fetch/TransferWorker.h"
#include "core/net/Proxy.h"

#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace quorvex {

namespace {

// curl's "range not delivered", told plainly.
const QString rangeMismatchText = QStringLiteral("服务器返回的范围与请求不符");

// curl's own bound on the redirects it follows.
constexpr int maxHops = 20;
const QString unsupportedProxyText = QStringLiteral("无法使用此代理服务器 unsupported proxy");

// Where a Location leads from the address, read as curl reads it when it follows one itself; none
// when it cannot be read.
std::optional<QUrl> redirectTarget(const QByteArray& from, const QByteArray& location)
{
    if (location.isEmpty())
        return std::nullopt;
    CURLU* url = curl_url();
    char* target = nullptr;
    const bool read = curl_url_set(url, CURLUPART_URL, from.constData(), 0) == CURLUE_OK &&
                      curl_url_set(url, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) ==
                          CURLUE_OK &&
                      curl_url_get(url, CURLUPART_URL, &target, 0) == CURLUE_OK;
    const QUrl to = read ? QUrl::fromEncoded(QByteArray(target), QUrl::StrictMode) : QUrl();
    curl_free(target);
    curl_url_cleanup(url);
    if (!to.isValid())
        return std::nullopt;
    return to;
}

// The schemes a transfer and its redirects may take, and their ports.
int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return scheme == QLatin1String("ftp") ? 21 : -1;
}

// Cookie and Authorization lines of the request's own go to its first scheme, host and port alone.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

QByteArray headerName(const QByteArray& line)
{
    return line.left(line.indexOf(':')).trimmed().toLower();
}

// The request's own lines, then the hop's of the names they do not have.
QList<QByteArray> hopHeaders(const QList<QByteArray>& own, const QList<QByteArray>& hop, bool firstHost)
{
    QList<QByteArray> lines;
    QList<QByteArray> names;
    for (const QByteArray& line : own) {
        const QByteArray name = headerName(line);
        if (!firstHost && (name == "cookie" || name == "authorization"))
            continue;
        lines << line;
        names << name;
    }
    for (const QByteArray& line : hop) {
        if (!names.contains(headerName(line)))
            lines << line;
    }
    return lines;
}

FetchResult resultOf(const TransferJob& job)
{
    FetchResult r;
    r.code = job.code;
    r.fileError = job.code == CURLE_WRITE_ERROR ? job.fileError : 0;
    if (r.fileError != 0)
        r.message = qt_error_string(r.fileError);  // a full disk or a file too large: curl only says that a write failed
    else if (!job.problem.isEmpty())
        r.message = job.problem;
    else if (job.code == CURLE_RANGE_ERROR)
        r.message = rangeMismatchText;
    else if (job.code != CURLE_OK)
        // curl quotes a proxy it cannot read, login and all.
        r.message = net::withoutProxyPasswords(
            QString::fromUtf8(job.error[0] ? job.error : curl_easy_strerror(CURLcode(job.code))));
    r.status = job.status;
    r.answeredBy = job.answeredBy;
    r.headers = job.reading.answer;
    r.headers.retryAfter = retryAfterWait(job.retryAfter);
    r.length = job.length;
    r.received = job.received;
    // A file that could not be written (a full disk) is not worth keeping.
    if (r.fileError == 0)
        r.kept = job.sink->ledger();
    r.digest = job.sink->digest();
    return r;
}

}  // namespace

Transfer::Transfer(QObject* parent)
    : QObject(parent), web_(std::make_unique<TransferWorker>(*this, TransferWorker::Reach::Web)),
      ftp_(new TransferWorker(*this, TransferWorker::Reach::WebAndFtp))
{
    thread_.setObjectName(QStringLiteral("transfer"));
    ftp_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, ftp_, &QObject::deleteLater);
    thread_.start();
}

Transfer::~Transfer()
{
    cancelAll();
    ftp_->hangUp();  // the answer to QUIT is not waited for either
    thread_.quit();
    thread_.wait();
}

Fetcher::Id Transfer::start(const FetchRequest& request, FetchListener& listener)
{
    const auto job = std::make_shared<TransferJob>();
    job->id = ++last_;
    job->listener = &listener;
    const std::shared_ptr<KeptBytes> kept = request.kept ? request.kept : std::make_shared<KeptBytes>();
    job->sink = std::make_shared<FileSink>(request.file, kept);
    current_[job->id] = job;
    const auto endNow = [this, &job](CURLcode code, int fileError = 0) {
        job->code = code;
        job->fileError = fileError;
        QMetaObject::invokeMethod(
            this, [this, job] { ended(job); }, Qt::QueuedConnection);
        return job->id;
    };
    const QUrl address(request.url.trimmed(), QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty())
        return endNow(CURLE_URL_MALFORMAT);
    // A line that could end the header early, or ask for other ranges, never goes out.
    if (!std::all_of(request.headers.begin(), request.headers.end(), isSendableHeader))
        return endNow(CURLE_BAD_FUNCTION_ARGUMENT);
    const Continuation from = kept->snapshot();
    const bool continuing = request.protocol->canContinue(from);
    // Only a file with content is cut: ext4 writes a file that was truncated out to disk as soon as
    // it is closed, which costs a small file more than its fetch, and a temporary file is empty.
    if (openFileSize(request.file) < 0 || (!continuing && !job->sink->startAfresh()))
        return endNow(CURLE_WRITE_ERROR, errno);
    if (continuing)
        job->resume = from;
    if (request.digest)
        job->sink->takeDigest(*request.digest);
    job->url = address.toEncoded();
    job->protocol = request.protocol;
    job->responseWait = request.responseWait;
    job->segments = request.segments;
    job->perSite = request.perSite;
    job->share = request.share;
    job->proxy = request.proxy;
    job->authorities = request.trust.curlBlob();
    job->extraHeaders = request.headers;
    if (request.hopFor) {
        job->hopFor = request.hopFor;
        job->ownHeaders = request.headers;
        job->origin = address;
        hop(job, address);
        return job->id;
    }
    startOn(request.protocol->ownThread ? ftp_ : web_.get(), job);
    return job->id;
}

std::shared_ptr<TransferJob> Transfer::giveUp(Id fetch)
{
    const auto found = current_.find(fetch);
    if (found == current_.end())
        return nullptr;
    std::shared_ptr<TransferJob> job = found->second;
    current_.erase(found);
    job->sink->abandon();
    if (job->runner == web_.get()) {
        web_->stop(job);
    } else if (job->runner) {
        QMetaObject::invokeMethod(
            ftp_, [worker = ftp_, job] { worker->stop(job); }, Qt::QueuedConnection);
        ftp_->hangUp(job->id);  // curl may be waiting inside its own call for a reply the server holds back
    }
    return job;
}

void Transfer::cancel(Id fetch)
{
    const std::shared_ptr<TransferJob> job = giveUp(fetch);
    if (!job)
        return;
    stopping_[fetch] = job->listener;
    // The caller may be inside one of curl's calls: the job's end comes from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, fetch, kept = job->sink->ledger()] {
            const auto stopped = stopping_.find(fetch);
            if (stopped == stopping_.end())
                return;
            FetchListener* listener = stopped->second;
            stopping_.erase(stopped);
            FetchResult result;
            result.stopped = true;
            result.kept = kept;
            listener->fetchEnded(result);
        },
        Qt::QueuedConnection);
}

void Transfer::forget(Id fetch)
{
    stopping_.erase(fetch);
    giveUp(fetch);
}

void Transfer::cancelAll()
{
    std::vector<Id> all;
    for (const auto& [id, job] : current_)
        all.push_back(id);
    for (const Id id : all)
        cancel(id);
}

bool Transfer::isCurrent(const std::shared_ptr<TransferJob>& job) const
{
    const auto found = current_.find(job->id);
    return found != current_.end() && found->second == job;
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

void Transfer::tell(const std::shared_ptr<TransferJob>& job, const std::function<void(FetchListener&)>& call)
{
    if (isCurrent(job))
        call(*job->listener);
}

void Transfer::ended(const std::shared_ptr<TransferJob>& job)
{
    if (!isCurrent(job))
        return;
    if (job->redirected && followRedirect(job))
        return;
    if (job->redirectsToFtp) {
        job->rewind();
        // What a continued address held is not what the FTP server sends.
        if (!job->sink->startAfresh()) {
            job->code = CURLE_WRITE_ERROR;
            job->fileError = errno;
        } else {
            startOn(ftp_, job);
            return;
        }
    }
    current_.erase(job->id);
    job->listener->fetchEnded(resultOf(*job));
}

bool Transfer::followRedirect(const std::shared_ptr<TransferJob>& job)
{
    job->redirected = false;
    const std::optional<QUrl> to = redirectTarget(job->url, job->reading.answer.location);
    job->error[0] = '\0';
    if (!to)
        job->code = CURLE_URL_MALFORMAT;
    else if (++job->hops > maxHops)
        job->code = CURLE_TOO_MANY_REDIRECTS;
    else if (defaultPort(to->scheme()) < 0)
        job->code = CURLE_UNSUPPORTED_PROTOCOL;
    else if (to->host().isEmpty())
        job->code = CURLE_URL_MALFORMAT;
    else
        job->code = CURLE_OK;
    if (job->code != CURLE_OK)
        return false;
    // Nothing of a redirect went into the file: what it held before is continued, but on another
    // protocol, whose server sends other bytes.
    const Protocol& next = Protocol::of(QString::fromUtf8(to->toEncoded()));
    const Continuation from = job->sink->ledger()->snapshot();
    const bool continuing = &next == job->protocol && next.canContinue(from);
    job->rewind();
    if (continuing) {
        job->resume = from;
    } else if (!job->sink->startAfresh()) {
        job->code = CURLE_WRITE_ERROR;
        job->fileError = errno;
        return false;
    }
    hop(job, *to);
    return true;
}

void Transfer::hop(const std::shared_ptr<TransferJob>& job, const QUrl& to)
{
    const FetchHop way = job->hopFor(to);
    if (!way.problem.isEmpty())
        return endHop(job, CURLE_READ_ERROR, way.problem);
    if (!way.proxy.fromSystem)
        return startHop(job, to, way);
    // The desktop's route may wait on a PAC file.
    auto* watcher = new QFutureWatcher<net::ProxyRoute>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job, to, way] {
        watcher->deleteLater();
        if (!isCurrent(job))
            return;
        FetchHop found = way;
        found.proxy = watcher->result();
        startHop(job, to, found);
    });
    watcher->setFuture(QtConcurrent::run(net::systemRouteFor, to));
}

void Transfer::startHop(const std::shared_ptr<TransferJob>& job, const QUrl& to, const FetchHop& way)
{
    // Nothing goes round a proxy that cannot be spoken to.
    if (way.proxy.server && way.proxy.server->kind == net::ProxyServer::Kind::Unsupported)
        return endHop(job, CURLE_COULDNT_RESOLVE_PROXY, unsupportedProxyText);
    QList<QByteArray> lines = hopHeaders(job->ownHeaders, way.headers, sameOrigin(job->origin, to));
    if (!std::all_of(lines.begin(), lines.end(), isSendableHeader))
        return endHop(job, CURLE_BAD_FUNCTION_ARGUMENT);
    job->url = to.toEncoded();
    job->protocol = &Protocol::of(QString::fromUtf8(job->url));
    job->proxy = way.proxy;
    job->extraHeaders = std::move(lines);
    startOn(job->protocol->ownThread ? ftp_ : web_.get(), job);
}

void Transfer::endHop(const std::shared_ptr<TransferJob>& job, int code, const QString& problem)
{
    job->code = CURLcode(code);
    job->problem = problem;
    QMetaObject::invokeMethod(
        this, [this, job] { ended(job); }, Qt::QueuedConnection);
}

void Transfer::outOfFiles()
{
    if (!std::exchange(toldOutOfFiles_, true) && onOutOfFiles)
        onOutOfFiles();
}

}  // namespace quorvex
