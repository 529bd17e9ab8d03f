#include "core/download/Transfer.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/CurlMulti.h"
#include "core/download/DownloadUi.h"
#include "core/download/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace quorvex {

namespace {

// The window's texts for this engine.
const QString successText = QStringLiteral("下载成功！");
const QString receivedText = QStringLiteral("数据接收完毕!");
const QString badAddressText = QStringLiteral("地址错误，请重输一遍！");
const QString connectFailedText = QStringLiteral("网络连接失败！");
const QString errorStateText = QStringLiteral(" 发生错误!");
const QString libcurlSource = QStringLiteral("libcurl");
const QString fileSource = QStringLiteral("QFile");

// Painting every part of a fast body would cost more than receiving it.
constexpr qint64 paintIntervalMs = 50;
// Large reads keep a loopback gigabyte at curl's own speed.
constexpr long receiveBufferSize = 512 * 1024;
const char* const allowedProtocols = "http,https,ftp";

QString kiloBytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1000.0, 'f', 2);
}

}  // namespace

// The steps of a transfer as the connection line names them; numbered as the window knew them.
enum class Transfer::Phase {
    None = 0,
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Sending = 5,
    Sent = 6,
    Waiting = 7,
    Receiving = 8,
    Complete = 12,
};

namespace {

QString phaseText(int phase)
{
    switch (phase) {
    case 1:
        return QStringLiteral(" 查询主机的 IP ...");
    case 2:
        return QStringLiteral(" 已经查到主机的 IP!");
    case 3:
        return QStringLiteral(" 连接中 ...");
    case 4:
        return QStringLiteral(" 连接成功!");
    case 5:
        return QStringLiteral(" 请求传送数据 ...");
    case 6:
        return QStringLiteral(" 请求传送数据成功!");
    case 7:
        return QStringLiteral(" 正在等候回应 ...");
    case 8:
        return QStringLiteral(" 数据接收中 ...");
    case 12:
        return QStringLiteral(" 接收完毕!");
    default:
        return QString::number(phase);
    }
}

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

// One transfer: its easy handle, its file and what has arrived so far.
struct Transfer::Job {
    explicit Job(Transfer& owner) : owner(owner) {}
    ~Job()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }

    Transfer& owner;
    CURL* easy = nullptr;
    QFile file;
    char error[CURL_ERROR_SIZE] = {};
    Phase phase = Phase::None;
    bool inHttpHeader = false;  // between a status line and the blank line after the header
    bool hasLocation = false;
    bool decided = false;  // the final response's length is known
    qint64 length = -1;
    qint64 received = 0;
    bool stopped = false;
    bool ended = false;
    CURLcode code = CURLE_OK;
    QElapsedTimer lastByte;
    QElapsedTimer lastPaint;
    Wait* wait = nullptr;

    static size_t onWrite(char* data, size_t size, size_t count, void* self)
    {
        Job& job = *static_cast<Job*>(self);
        const qint64 bytes = static_cast<qint64>(size * count);
        job.lastByte.start();
        job.owner.decide(job);
        job.owner.setPhase(job, Phase::Receiving);
        if (job.file.write(data, bytes) != bytes)
            return CURL_WRITEFUNC_ERROR;
        job.received += bytes;
        if (job.lastPaint.hasExpired(paintIntervalMs))
            job.owner.paint(job);
        return static_cast<size_t>(bytes);
    }

    // HTTP header lines, and the replies of an FTP server.
    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        Job& job = *static_cast<Job*>(self);
        const size_t bytes = size * count;
        const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(bytes)).trimmed();
        job.lastByte.start();
        if (line.startsWith("HTTP/")) {
            job.inHttpHeader = true;
            job.hasLocation = false;
            job.owner.setPhase(job, Phase::Receiving);
        } else if (job.inHttpHeader && line.toLower().startsWith("location:")) {
            job.hasLocation = true;
        } else if (job.inHttpHeader && line.isEmpty()) {
            job.inHttpHeader = false;
            long status = 0;
            curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
            // A redirect that curl follows and an error that it refuses are not the answer.
            const bool followed = status / 100 == 3 && job.hasLocation;
            if (status >= 200 && status < 400 && !followed)
                job.owner.decide(job);
        }
        return bytes;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // curl reports progress once it has handed the request to the socket.
        Job& job = *static_cast<Job*>(self);
        if (job.phase == Phase::Sending) {
            job.owner.setPhase(job, Phase::Sent);
            job.owner.setPhase(job, Phase::Waiting);
        }
        return 0;
    }

    static int onSocketOpened(void* self, curl_socket_t, curlsocktype purpose)
    {
        Job& job = *static_cast<Job*>(self);
        if (purpose == CURLSOCKTYPE_IPCXN) {
            job.owner.setPhase(job, Phase::Resolved);
            job.owner.setPhase(job, Phase::Connecting);
        }
        return CURL_SOCKOPT_OK;
    }

    // Called on a new or a reused connection, right before the request goes out.
    static int onConnected(void* self, char*, char*, int, int)
    {
        Job& job = *static_cast<Job*>(self);
        job.owner.setPhase(job, Phase::Connected);
        job.owner.setPhase(job, Phase::Sending);
        return CURL_PREREQFUNC_OK;
    }
};

bool clsDownload::Get_File(const QString& sURLFileName, const QString& sSaveFileName)
{
    return transfer_.fetch(sURLFileName, sSaveFileName);
}

Transfer::Transfer(DownloadUi& ui, const Activity& activity, QObject* parent)
    : QObject(parent), ui_(ui), activity_(activity),
      multi_(std::make_unique<CurlMulti>([this](CURL* easy, CURLcode code) {
          Job* job = nullptr;
          curl_easy_getinfo(easy, CURLINFO_PRIVATE, &job);
          ended(*job, code);
      }))
{
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] {
        if (!current_ || current_->ended)
            return;
        const qint64 idle = current_->lastByte.elapsed();
        if (idle < responseWait_.count())
            idle_.start(static_cast<int>(responseWait_.count() - idle));
        else
            multi_->stop(current_->easy, CURLE_OPERATION_TIMEDOUT);
    });
}

Transfer::~Transfer()
{
    cancel();
}

void Transfer::cancel()
{
    if (!current_ || current_->ended)
        return;
    current_->stopped = true;
    multi_->stop(current_->easy, CURLE_ABORTED_BY_CALLBACK);
}

bool Transfer::LvDownloadFile(const QString& url, const QString& path)
{
    const QString address = url.trimmed();
    QPointer<Transfer> alive(this);  // a destroyed transfer has no lines left to write
    bool ok = false;
    if (address.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        ok = downloadFileBySystem(address, path);
    } else {
        // Without a length only a body that arrived counts.
        ok = fetch(address, path) && (last_.length >= 0 || last_.received > 0);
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

bool Transfer::downloadFileBySystem(const QString& url, const QString& path)
{
    // The transfer truncates the file, so nothing of an earlier one can pass for this one.
    clsDownload download(*this);
    const bool ok = download.Get_File(url, path);
    return ok && fileExists(path);
}

bool Transfer::fetch(const QString& url, const QString& path)
{
    cancel();  // one transfer at a time: a new one ends the one before
    last_ = Outcome{};
    const QUrl address(url.trimmed(), QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty()) {
        last_.failure = {CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT))};
        last_.source = libcurlSource;
        return false;
    }

    Job job(*this);
    job.file.setFileName(path);
    if (!job.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        last_.failure = {CURLE_WRITE_ERROR, job.file.errorString()};
        last_.source = fileSource;
        return false;
    }
    job.easy = curl_easy_init();
    configure(job, address.toEncoded());
    setPhase(job, Phase::Resolving);
    if (!multi_->start(job.easy)) {
        last_.failure = {CURLE_FAILED_INIT, QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT))};
        last_.source = libcurlSource;
        return false;
    }

    current_ = &job;
    job.lastByte.start();
    idle_.start(static_cast<int>(responseWait_.count()));
    Wait wait(this);
    job.wait = &wait;
    if (job.ended)
        wait.finish();  // curl may end a job while it starts it
    // The stop press runs inside this wait; a transfer of a run ends with the run.
    if (activity_.isDownloading)
        wait.stopWhen([this] { return !activity_.isDownloading; });
    const WaitEnd end = wait.exec();
    if (end == WaitEnd::Destroyed)
        return false;  // the owner went away meanwhile; its destructor ended the job
    if (end == WaitEnd::Stopped)
        cancel();
    job.wait = nullptr;
    idle_.stop();
    current_ = nullptr;

    if (job.decided)
        paint(job);
    last_.stopped = job.stopped;
    last_.failure = {job.code, QString::fromUtf8(job.error[0] ? job.error : curl_easy_strerror(job.code))};
    last_.source = libcurlSource;
    last_.length = job.length;
    last_.received = job.received;
    if (job.code == CURLE_OK && !job.stopped)
        setPhase(job, Phase::Complete);
    return job.code == CURLE_OK && !job.stopped;
}

void Transfer::configure(Job& job, const QByteArray& url)
{
    static const QByteArray userAgent = QByteArrayLiteral("Quorvex/" QUORVEX_VERSION);
    CURL* easy = job.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
    // An error page is not the resource.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // A stop must not wait for a name lookup that hangs.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // curl waits for an FTP server's closing replies without returning to the event loop; keep
    // such a freeze within the response wait instead of curl's two minutes.
    const auto replyWait = std::chrono::ceil<std::chrono::seconds>(responseWait_);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<qint64>(1, replyWait.count())));

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Job::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Job::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Job::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Job::onSocketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &job);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Job::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &job);
}

void Transfer::ended(Job& job, int code)
{
    job.code = static_cast<CURLcode>(code);
    if (job.code == CURLE_OK) {
        decide(job);  // a body-less answer decides only here
        // curl checks this too; a short body must never pass for the whole file.
        if (job.length >= 0 && job.received < job.length)
            job.code = CURLE_PARTIAL_FILE;
    }
    curl_easy_cleanup(job.easy);
    job.easy = nullptr;
    job.file.close();
    job.ended = true;
    if (job.wait)
        job.wait->finish();
}

void Transfer::setPhase(Job& job, Phase phase)
{
    // Phases only move on: a second connection (FTP data) does not take the line back.
    if (phase <= job.phase)
        return;
    job.phase = phase;
    ui_.setConnectionLine(phaseText(static_cast<int>(phase)));
}

void Transfer::decide(Job& job)
{
    if (job.decided || !job.easy)
        return;
    job.decided = true;
    curl_off_t length = -1;
    curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    job.length = length;
    job.lastPaint.start();
    if (length >= 0) {
        ui_.setProgressMaximum(length + 1);
        ui_.setProgressValue(0);
        ui_.setSizeLine(QLatin1String("0/") + kiloBytes(length) + QLatin1String(" KB"));
    }
}

void Transfer::paint(Job& job)
{
    job.lastPaint.start();
    if (job.length >= 0) {
        ui_.setProgressValue(job.received + 1);
        ui_.setSizeLine(kiloBytes(job.received) + QLatin1Char('/') + kiloBytes(job.length) + QLatin1String(" KB"));
    } else {
        ui_.setSizeLine(kiloBytes(job.received) + QLatin1String(" KB"));
    }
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
