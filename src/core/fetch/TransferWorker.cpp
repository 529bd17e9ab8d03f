#include "core/fetch/TransferWorker.h"

#include "core/download/OpenFile.h"
#include "core/fetch/CurlMulti.h"
#include "core/fetch/EasyHandle.h"
#include "core/fetch/Transfer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvex {

namespace {
// A socket never takes the last few descriptors: the items' files, folders and records need them, and
// a run out of them could open connections but place nothing.
constexpr int keptForFiles = 4;

int socketCeiling()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return int(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max()))) - keptForFiles;
}


// Telling the progress of every part of a fast body would cost more than receiving it.
constexpr qint64 paintIntervalMs = 50;
// An error page longer than this is not worth reading to keep its connection: it is closed instead.
constexpr qint64 errorPageMost = 64 * 1024;
// Files from this length on are written on the disk writer's thread; a small file's bytes would
// wait longer for the hand-over than for the disk.
constexpr qint64 writtenBesideLength = 4 * 1024 * 1024;

// What a server may have sent of a range already, in its buffers and in ours: as much as this
// system lets one connection's receive buffer grow, and a server's send buffer (Linux's most by
// default). A range is never cut closer than this ahead of where its connection is, or those bytes
// would come twice.
qint64 inFlight()
{
    static const qint64 bytes = [] {
        qint64 received = 6 * 1024 * 1024;  // Linux's default
        QFile limits(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
        if (limits.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const qint64 most = limits.read(256).simplified().split(' ').value(2).toLongLong(&ok);
            if (ok && most > 0)
                received = std::min<qint64>(most, 1024 * 1024 * 1024);
        }
        return received + 4 * 1024 * 1024;
    }();
    return bytes;
}

const char* protocols(TransferWorker::Reach reach)
{
    return reach == TransferWorker::Reach::Web ? "http,https" : "http,https,ftp";
}

// Milliseconds on a steady clock, the time a plan of segments reads.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const Protocol& answeredBy(CURL* easy)
{
    const char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    return Protocol::ofScheme(scheme);
}

}  // namespace

// curl's calls into the running job, in the transfer thread.
struct TransferWorker::Callbacks {
    static size_t onWrite(char* data, size_t size, size_t count, void* self)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        TransferWorker& worker = *job.runner;
        const qint64 bytes = static_cast<qint64>(size * count);
        if (job.errorAnswer != 0) {
            job.errorPage += bytes;
            return job.errorPage > errorPageMost ? CURL_WRITEFUNC_ERROR : static_cast<size_t>(bytes);
        }
        if (job.sink->writeError != 0)
            return CURL_WRITEFUNC_ERROR;  // the disk writer's thread found the disk full meanwhile
        if (!worker.pace(job, bytes))
            return CURL_WRITEFUNC_PAUSE;
        job.lastByte.start();
        const std::shared_ptr<TransferJob> first = job.group ? job.group->first.lock() : nullptr;
        if (job.group && !first)
            return CURL_WRITEFUNC_ERROR;
        TransferJob& shown = first ? *first : job;
        worker.decide(shown);
        worker.setPhase(shown, FetchPhase::Receiving);
        if (shown.mismatch)
            return CURL_WRITEFUNC_ERROR;  // another file than the kept bytes are of: it starts afresh
        if (job.group && !job.group->reserved)
            worker.reserve(job);
        SegmentPlan::Write w{job.offset + job.received, bytes};
        if (job.group)
            w = job.group->plan.toWrite(job.part, bytes);
        if (w.take > w.skip) {
            const char* from = data + w.skip;
            const qint64 size = w.take - w.skip, at = w.at + w.skip;
            if (shown.length >= writtenBesideLength) {
                worker.writer_.write(job.sink, from, size, at);
            } else if (!job.sink->write(from, size, at)) {
                job.fileError = errno;  // a full disk or a file too large: the user is told which
                return CURL_WRITEFUNC_ERROR;
            }
        }
        if (!job.group) {
            job.received += bytes;
        } else {
            job.group->plan.wrote(job.part, w);
            if (w.outran)
                worker.stopPart(*job.group, w.outran);
            if (w.rangeIn)
                return CURL_WRITEFUNC_ERROR;
        }
        // curl waits for an FTP server's closing reply inside this very call, for as long as the
        // server holds it back: the whole body is shown before.
        const bool whole = job.answeredBy == &Protocol::ftp && job.offset + job.received == job.length;
        if (whole || shown.lastPaint.hasExpired(paintIntervalMs)) {
            worker.paint(shown);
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
        const QByteArrayView line(data, static_cast<qsizetype>(bytes));
        job.lastByte.start();
        switch (readHeaderLine(job.reading, line)) {
        case HeaderLine::Status:
            if (!job.group)
                worker.setPhase(job, FetchPhase::Receiving);
            break;
        case HeaderLine::Field:
            break;
        case HeaderLine::End: {
            long status = 0;
            curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
            // A redirect that curl follows and an error that it refuses are not the answer.
            const bool followed = status / 100 == 3 && job.reading.answer.hasLocation;
            if (followed && job.hopFor && !job.group && status != 304 && status != 305 && status != 306) {
                job.redirected = true;  // the next hop is the Transfer's, under its host's rule
                return 0;
            }
            if (followed && job.reading.answer.locationIsFtp && worker.reach_ == Reach::Web) {
                job.redirectsToFtp = true;
                return 0;  // ends the job before any byte of the body
            }
            if (followed)
                break;
            if (status >= 400) {
                job.errorAnswer = status;  // not the resource: nothing of it reaches the file
                curl_off_t length = -1;
                curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                return length > errorPageMost ? 0 : bytes;
            }
            if (!job.group)
                return worker.firstAnswered(job) ? bytes : 0;
            switch (job.group->plan.judge(job.part, job.reading.answer)) {
            case SegmentPlan::Verdict::GoOn:
                return bytes;
            case SegmentPlan::Verdict::OtherFile:
                worker.follow(job.group, job.group->plan.otherFile(job.part));
                return 0;
            case SegmentPlan::Verdict::NotTheRange:
                job.rangeRefused = true;
                return 0;
            }
            return 0;
        }
        case HeaderLine::Other:
            break;
        }
        return bytes;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // curl reports progress once it has handed the request to the socket.
        TransferJob& job = *static_cast<TransferJob*>(self);
        TransferWorker& worker = *job.runner;
        if (job.phase == FetchPhase::Sending) {
            worker.setPhase(job, FetchPhase::Sent);
            worker.setPhase(job, FetchPhase::Waiting);
        }
        return 0;
    }

    static int onSocketOpened(void* self, curl_socket_t, curlsocktype purpose)
    {
        TransferJob& job = *static_cast<TransferJob*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN) {
            const bool first = !std::exchange(job.connected, true);
            job.lastByte.start();
            if (job.group)
                job.group->plan.connected(job.part, nowMs());
            job.runner->setPhase(job, FetchPhase::Resolved);
            job.runner->setPhase(job, FetchPhase::Connecting);
            if (first)
                job.runner->showConnections(job);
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
            job.runner->showConnections(job);
            if (job.group)
                job.group->plan.connected(job.part, nowMs());
        }
        job.runner->uses(job);
        job.runner->setPhase(job, FetchPhase::Connected);
        job.runner->setPhase(job, FetchPhase::Sending);
        return CURL_PREREQFUNC_OK;
    }
};

void TransferJob::rewind()
{
    error[0] = '\0';
    reading = {};
    errorAnswer = 0;
    errorPage = 0;
    redirectsToFtp = false;
    redirected = false;
    decided = false;
    length = -1;
    answeredBy = &Protocol::web;
    received = 0;
    code = CURLE_OK;
    fileError = 0;
    status = 0;
    retryAfter = 0;
    offset = 0;
    bounded = rangeRefused = wholeAgain = false;
    resumeFrom = 0;
    mismatch = false;
    group.reset();
    part = 0;
}

TransferWorker::TransferWorker(Transfer& home, Reach reach)
    : home_(home), reach_(reach), idle_(this), flushTimer_(this)
{
    pacer_.setSingleShot(true);
    pacer_.setTimerType(Qt::PreciseTimer);  // a coarse one, up to 5% late, would hold transfers below the limit
    connect(&pacer_, &QTimer::timeout, this, &TransferWorker::wakePaced);
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &TransferWorker::flush);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &TransferWorker::checkSilence);
}

TransferWorker::~TransferWorker()
{
    for (const std::weak_ptr<SpeedShare>& weak : shares_) {
        if (const std::shared_ptr<SpeedShare> share = weak.lock())
            share->detach(this);
    }
    multi_.reset();  // drops running handles unreported; connections close through onCloseSocket
    for (const auto& [easy, job] : jobs_) {
        curl_easy_cleanup(easy);
        curl_slist_free_all(std::exchange(job->headers, nullptr));
        job->group.reset();  // the parts of a file hold each other
    }
    if (share_)
        curl_share_cleanup(share_);
}

void TransferWorker::checkSilence()
{
    std::vector<CURL*> silent;
    qint64 next = -1;
    // With more jobs than connections a site, or all of them, may have, curl may hold a job back
    // until one comes free: that job is not silent.
    const bool mayBeHeldBack = (perSite_ > 0 && qsizetype(jobs_.size()) > perSite_) ||
                               (connectionCap_ > 0 && qsizetype(jobs_.size()) > connectionCap_);
    for (const auto& [easy, job] : jobs_) {
        // A job waiting for the limit is quiet on the limit's account, not the server's.
        if ((mayBeHeldBack && !job->connected) || job->waiting)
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

void TransferWorker::limitChanged()
{
    // Many transfers start and end at once: one rebalance covers them all.
    if (!rebalancePosted_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { rebalance(); }, Qt::QueuedConnection);
}

void TransferWorker::rebalance()
{
    rebalancePosted_ = false;
    // What the jobs took was of the limit before: under the new one they take afresh, and without
    // one they go on at once.
    std::vector<CURL*> waiting;
    for (const auto& [easy, job] : jobs_) {
        job->credit = 0;
        if (std::exchange(job->waiting, false))
            waiting.push_back(easy);
    }
    pacer_.stop();
    for (CURL* easy : waiting)
        multi_->resume(easy);
}

bool TransferWorker::pace(TransferJob& job, qint64 bytes)
{
    if (!job.share || !job.share->limited())
        return true;
    if (job.waiting) {
        if (std::chrono::steady_clock::now() < job.due) {
            multi_->hold(job.easy);  // handed over early: it waits on
            return false;
        }
        job.waiting = false;
    }
    if (job.credit < bytes) {
        const auto [taken, wait] = job.share->take(bytes - job.credit);
        job.credit += taken;
        if (wait.count() > 0) {
            job.waiting = true;
            job.due = std::chrono::steady_clock::now() + wait;
            multi_->hold(job.easy);
            wakeAt(job.due);
            return false;
        }
    }
    job.credit -= bytes;
    return true;
}

void TransferWorker::wakePaced()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<CURL*> due;
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto& [easy, job] : jobs_) {
        if (!job->waiting)
            continue;
        if (job->due <= now) {
            job->waiting = false;
            due.push_back(easy);
        } else if (!next || job->due < *next) {
            next = job->due;
        }
    }
    // Each may pause again within the call, and ask for its own wake-up.
    for (CURL* easy : due)
        multi_->resume(easy);
    if (next)
        wakeAt(*next);
}

void TransferWorker::wakeAt(std::chrono::steady_clock::time_point when)
{
    if (pacer_.isActive() && pacerDue_ <= when)
        return;
    pacerDue_ = when;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    pacer_.start(std::max(left, std::chrono::milliseconds::zero()));
}

void TransferWorker::setPerSite(int connections)
{
    // curl holds a cap only to the connections it opens: each idle one that a higher cap left
    // open would take a transfer beyond the new one. With no transfer running they all go.
    const bool lowered = connections > 0 && (perSite_ == 0 || connections < perSite_);
    if (lowered && jobs_.empty())
        multi_.reset();
    perSite_ = connections;
    if (multi_)
        multi_->setPerSite(connections);
}

void TransferWorker::start(const std::shared_ptr<TransferJob>& job)
{
    if (job->sink->abandoned())
        return;
    if (job->perSite != perSite_)
        setPerSite(job->perSite);
    if (!multi_) {
        multi_ = std::make_unique<CurlMulti>([this](CURL* easy, CURLcode code) { finish(easy, code); });
        if (perSite_ > 0)
            multi_->setPerSite(perSite_);
    }
    if (!share_) {
        // Used by the worker's own thread alone: no lock.
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    if (job->share && std::none_of(shares_.begin(), shares_.end(), [&job](const std::weak_ptr<SpeedShare>& known) {
            return known.lock() == job->share;
        })) {
        std::erase_if(shares_, [](const std::weak_ptr<SpeedShare>& known) { return known.expired(); });
        shares_.push_back(job->share);
        job->share->attach(this);
    }
    if (job->resume)
        continueFrom(job, *std::exchange(job->resume, std::nullopt));
    // A file that may come over several connections is asked for its first part only.
    job->bounded = reach_ == Reach::Web && !job->group && job->resumeFrom == 0 && connections(*job) > 1;
    job->easy = curl_easy_init();
    job->connected = false;  // a new handle: it may wait for a connection
    jobs_[job->easy] = job;
    setUpHandle(*job, {&Callbacks::onWrite, &Callbacks::onHeader, &Callbacks::onProgress, &Callbacks::onSocketOpened,
                       &Callbacks::onConnected, &TransferWorker::onOpenSocket, &TransferWorker::onCloseSocket, this, share_},
                protocols(reach_));
    setPhase(*job, FetchPhase::Resolving);
    if (!job->group || job->group->first.lock() == job)
        showConnections(*job);
    job->lastByte.start();
    if (!idle_.isActive())
        idle_.start(static_cast<int>(job->responseWait.count()));
    if (!multi_->start(job->easy))
        finish(job->easy, CURLE_FAILED_INIT);
}

void TransferWorker::stop(const std::shared_ptr<TransferJob>& job)
{
    if (job->group) {
        for (const auto& [number, part] : std::map(job->group->running)) {
            if (part == job)
                continue;
            if (part->easy)
                multi_->stop(part->easy, CURLE_ABORTED_BY_CALLBACK);
        }
    }
    if (job->easy && jobs_.contains(job->easy) && jobs_[job->easy] == job)
        multi_->stop(job->easy, CURLE_ABORTED_BY_CALLBACK);
}

void TransferWorker::hangUp()
{
    std::lock_guard lock(socketsLock_);
    for (const auto& [socket, user] : sockets_)
        ::shutdown(socket, SHUT_RD);
}

void TransferWorker::hangUp(Fetcher::Id fetch)
{
    std::lock_guard lock(socketsLock_);
    for (const auto& [socket, user] : sockets_) {
        if (user == fetch)
            ::shutdown(socket, SHUT_RD);
    }
}

void TransferWorker::uses(TransferJob& job)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(job.easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return;
    std::lock_guard lock(socketsLock_);
    if (const auto found = sockets_.find(socket); found != sockets_.end())
        found->second = job.id;
}

curl_socket_t TransferWorker::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    TransferJob& job = *static_cast<TransferJob*>(self);
    TransferWorker* worker = job.runner;
    std::lock_guard lock(worker->socketsLock_);
    curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    // The limit is read each time: it may have been lowered since the worker began.
    if (socket != CURL_SOCKET_BAD && socket >= socketCeiling()) {
        ::close(socket);
        socket = CURL_SOCKET_BAD;
        errno = EMFILE;
    }
    if (socket != CURL_SOCKET_BAD)
        worker->sockets_[socket] = job.id;
    else if (errno == EMFILE || errno == ENFILE)
        job.outOfFiles = true;  // curl only says that it could not connect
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

void TransferWorker::finish(CURL* easy, CURLcode code)
{
    const auto found = jobs_.find(easy);
    if (found == jobs_.end())
        return;
    const std::shared_ptr<TransferJob> job = found->second;
    if (std::exchange(job->outOfFiles, false) && code == CURLE_COULDNT_CONNECT && fewerConnections()) {
        job->error[0] = '\0';
        job->lastByte.start();
        if (multi_->start(easy))
            return;  // tried again once a connection comes free
    }
    jobs_.erase(found);
    if (jobs_.empty())
        idle_.stop();
    // What it took and will not receive goes to the others at once.
    if (const qint64 unused = std::exchange(job->credit, 0); unused > 0)
        job->share->giveBack(unused);
    job->waiting = false;
    job->code = code;
    writer_.drain(*job->sink);
    if (job->sink->writeError != 0) {
        // What came after the failed write is not in the file.
        if (job->group)
            job->group->plan.cutAt(job->part, job->sink->failedAt);
        else
            job->received = job->sink->failedAt - job->offset;
        job->code = CURLE_WRITE_ERROR;
        job->fileError = job->sink->writeError;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &job->status);
    long tunnel = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    // A proxy that refused the tunnel is curl's to tell; the server's error is the server's.
    if (job->errorAnswer != 0 && (tunnel == 0 || tunnel / 100 == 2)) {
        // However its page ended, the answer was the error, told as curl tells it.
        job->code = CURLE_HTTP_RETURNED_ERROR;
        job->fileError = 0;
        qsnprintf(job->error, CURL_ERROR_SIZE, "The requested URL returned error: %ld", job->errorAnswer);
    }
    if (job->rangeRefused) {
        job->code = CURLE_RANGE_ERROR;  // not curl's "Failed writing header": the answer was wrong
        job->error[0] = '\0';
    }
    curl_off_t retryAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retryAfter);
    job->retryAfter = retryAfter;
    if (!job->decided)
        job->answeredBy = &answeredBy(easy);
    if (job->group) {
        if (job->status == 416)
            follow(job->group, job->group->plan.otherFile(job->part));  // the kept ranges are not of this file
        curl_easy_cleanup(easy);
        job->easy = nullptr;
        curl_slist_free_all(std::exchange(job->headers, nullptr));
        return partEnded(job);
    }
    if (job->code == CURLE_OK) {
        decide(*job);  // a body-less answer decides only here
        // curl checks this too; a short body must never pass for the whole file.
        if (job->length >= 0 && job->offset + job->received < job->length)
            job->code = CURLE_PARTIAL_FILE;
    }
    curl_easy_cleanup(easy);
    job->easy = nullptr;
    // A job started again (afresh, on FTP, at its next hop) sets its lines up anew.
    curl_slist_free_all(std::exchange(job->headers, nullptr));
    // No part of an empty file can be given; a server may know no ranges for this one.
    if (job->bounded && job->status == 416)
        job->wholeAgain = true;
    // The kept bytes were of another file, or more than the server now has.
    if (job->wholeAgain || (job->resumeFrom > 0 && (job->mismatch || code == CURLE_BAD_DOWNLOAD_RESUME))) {
        if (!job->sink->abandoned())
            QMetaObject::invokeMethod(
                this, [this, job] { restart(job); }, Qt::QueuedConnection);
        return;
    }
    if (!job->redirectsToFtp) {  // the transfer thread writes the file from the start
        if (job->decided)
            paint(*job);
        if (job->code == CURLE_OK)
            setPhase(*job, FetchPhase::Complete);
    }
    report(job);
}

bool TransferWorker::fewerConnections()
{
    qsizetype open = 0;
    {
        std::lock_guard lock(socketsLock_);
        open = qsizetype(sockets_.size());
    }
    if (open == 0)
        return false;
    const long cap = std::max<long>(1, long(open) * 3 / 4);
    if (connectionCap_ == 0 || cap < connectionCap_) {
        connectionCap_ = cap;
        multi_->setTotal(cap);
    }
    send([home = &home_] { home->outOfFiles(); });
    flush();
    return true;
}

void TransferWorker::report(const std::shared_ptr<TransferJob>& job)
{
    send([home = &home_, job] { home->ended(job); });
    flush();
}

int TransferWorker::connections(const TransferJob& job) const
{
    return job.perSite > 0 ? std::min(job.segments, job.perSite) : job.segments;
}

bool TransferWorker::firstAnswered(TransferJob& job)
{
    ResponseHeaders& answer = job.reading.answer;
    switch (judgeFirstAnswer(answer, job.bounded)) {
    case FirstAnswer::Whole:
        if (answer.status < 200 || answer.status >= 400)
            return true;  // an interim answer, or an error that curl fails by itself
        if (answer.status != 206)
            answer.range.reset();  // says nothing outside a part
        decide(job);
        return true;
    case FirstAnswer::Split:
        decide(job);
        split(job);
        return true;
    case FirstAnswer::Again:
        job.wholeAgain = true;
        return false;
    case FirstAnswer::NotTheRange:
        job.rangeRefused = true;
        return false;
    }
    return false;
}

void TransferWorker::split(TransferJob& first)
{
    const ResponseHeaders& answer = first.reading.answer;
    const ContentRange range = *answer.range;
    const auto group = std::make_shared<Segments>(
        SegmentPlan(range.total, connections(first), inFlight(), answer.etag, answer.lastModified));
    group->first = first.shared_from_this();
    const char* effective = nullptr;
    curl_easy_getinfo(first.easy, CURLINFO_EFFECTIVE_URL, &effective);
    group->url = effective ? QByteArray(effective) : first.url;
    group->validator = answer.validator();
    group->running[1] = first.shared_from_this();
    first.group = group;
    first.part = 1;
    SegmentPlan::Next next;
    next.starts = group->plan.split(range.last + 1);
    follow(group, next);
}

void TransferWorker::follow(const std::shared_ptr<Segments>& group, const SegmentPlan::Next& next)
{
    for (const SegmentPlan::Part part : next.stops)
        stopPart(*group, part);
    for (const SegmentPlan::Start& start : next.starts)
        launch(group, start);
    if (next.lookInMs) {
        QTimer::singleShot(*next.lookInMs, this, [this, weak = std::weak_ptr(group)] {
            if (const std::shared_ptr<Segments> group = weak.lock())
                follow(group, group->plan.look(nowMs()));
        });
    }
}

void TransferWorker::stopPart(Segments& group, SegmentPlan::Part part)
{
    const auto found = group.running.find(part);
    if (found != group.running.end() && found->second->easy)
        multi_->stop(found->second->easy, CURLE_ABORTED_BY_CALLBACK);
}

void TransferWorker::launch(const std::shared_ptr<Segments>& group, const SegmentPlan::Start& range)
{
    const std::shared_ptr<TransferJob> first = group->first.lock();
    if (!first)
        return;
    auto part = std::make_shared<TransferJob>();
    part->id = first->id;  // never told: the window thread knows only the first job
    part->url = group->url;
    part->protocol = first->protocol;
    part->responseWait = first->responseWait;
    part->proxy = first->proxy;
    part->authorities = first->authorities;
    part->extraHeaders = first->extraHeaders;
    part->perSite = first->perSite;
    part->share = first->share;
    part->sink = first->sink;
    part->runner = this;
    part->group = group;
    part->part = range.part;
    group->running[range.part] = part;
    // curl takes no new handle from inside its callbacks.
    QMetaObject::invokeMethod(
        this,
        [this, part] {
            const std::shared_ptr<TransferJob> first = part->group->first.lock();
            if (!first || first->sink->abandoned() || !part->group->plan.wanted(part->part)) {
                part->code = CURLE_ABORTED_BY_CALLBACK;
                return partEnded(part);
            }
            start(part);
        },
        Qt::QueuedConnection);
}

void TransferWorker::continueFrom(const std::shared_ptr<TransferJob>& job, const Continuation& from)
{
    if (job->protocol->continuing == Protocol::Continuing::FromEnd) {
        job->resumeFrom = job->offset = from.written.front().second;
        return;
    }
    const auto group =
        std::make_shared<Segments>(SegmentPlan(from.length, connections(*job), inFlight(), from.etag, from.lastModified));
    group->first = job;
    group->url = job->url;
    group->validator = from.validator();
    group->running[1] = job;
    job->group = group;
    job->part = 1;
    SegmentPlan::Next next;
    next.starts = group->plan.continueKept(from);
    follow(group, next);
}

void TransferWorker::partEnded(const std::shared_ptr<TransferJob>& part)
{
    const std::shared_ptr<Segments> group = part->group;
    group->running.erase(part->part);
    const std::shared_ptr<TransferJob> first = group->first.lock();
    if (part != first)
        part->group.reset();
    const SegmentPlan::Next next = group->plan.ended(part->part, part->code == CURLE_OK, nowMs());
    if (!first || first->sink->abandoned())
        return;  // the window thread was told the end when it gave the file up
    if (part->connected && !group->running.empty())
        showConnections(*first);
    if (next.again)
        return restart(first);
    if (next.rangeFailed) {
        group->failure = part->code == CURLE_OK ? CURLE_PARTIAL_FILE : part->code;
        group->fileError = part->fileError;
        group->error = QByteArray(part->error);
        group->status = part->status;
        group->retryAfter = part->retryAfter;
    }
    follow(group, next);
    if (next.ended)
        fileEnded(group, first);
}

void TransferWorker::reserve(TransferJob& job)
{
    Segments& group = *job.group;
    group.reserved = true;
    job.sink->reserve(group.plan.length(), group.plan.written());
}

void TransferWorker::fileEnded(const std::shared_ptr<Segments>& group, const std::shared_ptr<TransferJob>& first)
{
    first->received = group->plan.written();
    first->group.reset();
    // Placed only with every byte in: the ranges, the count and the file's own length agree.
    const bool whole = group->plan.whole() && openFileSize(first->sink->file()) == group->plan.length();
    if (whole) {
        first->code = CURLE_OK;
        first->error[0] = '\0';
        first->fileError = 0;
    } else {
        first->code = group->failure == CURLE_OK ? CURLE_PARTIAL_FILE : group->failure;
        first->fileError = group->fileError;
        qstrncpy(first->error, group->error.constData(), CURL_ERROR_SIZE);
        first->status = group->status;
        first->retryAfter = group->retryAfter;
    }
    paint(*first);
    if (whole)
        setPhase(*first, FetchPhase::Complete);
    report(first);
}

void TransferWorker::restart(const std::shared_ptr<TransferJob>& first)
{
    first->group.reset();
    first->rewind();
    first->segments = 1;
    if (first->sink->abandoned())
        return;
    // Nothing of the earlier file may pass for a byte of this one.
    if (!first->sink->startAfresh()) {
        first->code = CURLE_WRITE_ERROR;
        first->fileError = errno;
        return report(first);
    }
    start(first);
}

void TransferWorker::setPhase(TransferJob& job, FetchPhase phase)
{
    // Phases only move on: a second connection (FTP data) does not take the line back.
    if (phase <= job.phase)
        return;
    job.phase = phase;
    tell(job, [phase](FetchListener& listener) { listener.fetchPhase(phase); });
}

void TransferWorker::showConnections(TransferJob& job)
{
    // The parts of a file are never shown: the first one speaks for all of them.
    const std::shared_ptr<TransferJob> first = job.group ? job.group->first.lock() : job.shared_from_this();
    if (!first)
        return;
    int count = 0;
    if (first->group) {
        for (const auto& [number, part] : first->group->running)
            count += part->easy && part->connected;
    } else {
        count = first->easy && first->connected;
    }
    tell(*first, [count](FetchListener& listener) { listener.fetchConnections(count); });
}

void TransferWorker::decide(TransferJob& job)
{
    if (job.decided || !job.easy)
        return;
    job.decided = true;
    curl_off_t length = -1;
    curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    job.answeredBy = &answeredBy(job.easy);
    KeptBytes& kept = job.sink->kept();
    if (job.group) {
        length = job.group->plan.length();  // a continued file: the answer is one range of it
    } else if (job.resumeFrom > 0) {
        // After REST the server sends the rest; with another size it is another file.
        const qint64 whole = length >= 0 ? job.resumeFrom + length : -1;
        job.mismatch = whole != kept.snapshot().length;
        length = whole;
    } else {
        if (job.reading.answer.range)
            length = job.reading.answer.range->total;  // the first part of a longer file
        kept.startAfresh(job.reading.answer.etag, job.reading.answer.lastModified, length);
    }
    job.length = length;
    job.lastPaint.start();
    tell(job, [length](FetchListener& listener) { listener.fetchLength(length); });
}

void TransferWorker::paint(TransferJob& job)
{
    job.lastPaint.start();
    const qint64 received = job.group ? job.group->plan.written() : job.offset + job.received;
    tell(job, [received, length = job.length](FetchListener& listener) { listener.fetchProgress(received, length); });
}

void TransferWorker::tell(TransferJob& job, std::function<void(FetchListener&)> call)
{
    send([home = &home_, job = job.shared_from_this(), call = std::move(call)] { home->tell(job, call); });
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
