#pragma once

#include "core/fetch/DiskWriter.h"
#include "core/fetch/Fetcher.h"
#include "core/fetch/FileSink.h"
#include "core/fetch/HttpHeaders.h"
#include "core/fetch/SegmentPlan.h"
#include "core/fetch/SpeedShare.h"
#include "core/net/Proxy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvex {

class CurlMulti;
class Transfer;
class TransferWorker;
struct TransferJob;

// One file fetched over several connections at once, each writing its range at its offset as its
// plan says. The first request's job stands for the file: its end is told once every part has ended.
struct Segments {
    Segments(SegmentPlan plan) : plan(std::move(plan)) {}
    SegmentPlan plan;
    std::weak_ptr<TransferJob> first;
    QByteArray url;        // where the first request ended up
    QByteArray validator;  // the first answer's ETag or Last-Modified, sent as If-Range
    // Disk for the whole file was asked for, once bytes came.
    bool reserved = false;
    std::map<SegmentPlan::Part, std::shared_ptr<TransferJob>> running;  // the first one included, until its range is in
    // The last part that failed: what the file's failure says.
    CURLcode failure = CURLE_OK;
    int fileError = 0;
    QByteArray error;
    long status = 0;
    qint64 retryAfter = 0;
};

// One transfer, shared by the window thread, which starts it and may give it up, and the
// transfer thread, which runs it.
struct TransferJob : std::enable_shared_from_this<TransferJob> {
    // Set before the start.
    Fetcher::Id id = 0;
    QByteArray url;
    const Protocol* protocol = &Protocol::web;  // the address's
    std::chrono::milliseconds responseWait{0};
    net::ProxyRoute proxy;  // the probe's route to the same address
    // The certificates trusted beside the system's, as curl takes them; null: the system's alone.
    std::shared_ptr<const QByteArray> authorities;
    QList<QByteArray> extraHeaders;  // sent with every request
    int segments = 1;                // connections the file may take at most
    int perSite = 0;
    std::shared_ptr<SpeedShare> share;
    // What the file already holds of the resource, to be continued; taken up at the start.
    std::optional<Continuation> resume;
    // The file, shared by the parts of a file in segments.
    std::shared_ptr<FileSink> sink;
    // A fetch that follows its redirects itself (FetchRequest::hopFor): the request's own lines,
    // its first address, and the hops taken.
    std::function<FetchHop(const QUrl&)> hopFor;
    QList<QByteArray> ownHeaders;
    QUrl origin;
    int hops = 0;

    // The transfer thread's while the job runs; the window thread reads them once it was told
    // the end.
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    FetchPhase phase = FetchPhase::None;
    HeaderReading reading;  // what the latest answer's header said
    // A web job's redirect leads to an FTP server: the transfer thread runs the job again.
    bool redirectsToFtp = false;
    // The answer is a redirect that the fetch follows itself: it ended before its body.
    bool redirected = false;
    QString problem;  // why the fetch could not go on, where curl has no words for it
    bool decided = false;  // the final response's length is known
    qint64 length = -1;    // as announced; -1 when the response gave none
    const Protocol* answeredBy = &Protocol::web;  // the final response's
    qint64 received = 0;
    // The body goes to the file from offset on, for a job of one connection; a part of a file in
    // segments writes where its group's plan says.
    qint64 offset = 0;
    // Asks for the file's first part only: the server ends that answer itself, so no byte is sent
    // beyond it, and the answer tells whether the server takes ranges at all.
    bool bounded = false;
    bool rangeRefused = false;  // the answer is not the range asked for
    // The final answer is an error (its status): its page is read and dropped, so that the
    // connection serves the next request, and this much of it was.
    long errorAnswer = 0;
    qint64 errorPage = 0;
    // The answer cannot be continued safely: the file is fetched again whole, on one connection.
    bool wholeAgain = false;
    qint64 resumeFrom = 0;  // FTP: REST at this offset, the bytes before it kept
    bool mismatch = false;  // FTP: the server's size is not the kept one's
    std::shared_ptr<Segments> group;
    SegmentPlan::Part part = 0;  // its number in the group's plan
    curl_slist* headers = nullptr;
    CURLcode code = CURLE_OK;
    // The final answer's status (an FTP server's last reply) and the seconds its Retry-After asked
    // for, as curl read it: whether a failure may pass, and when.
    long status = 0;
    qint64 retryAfter = 0;
    int fileError = 0;  // the errno of a write into the file that failed; curl only says that one did
    QElapsedTimer lastByte;
    // Under a limit: bytes taken from the run's allowance and not received yet, and, while the
    // job waits for them, when it may go on; curl hands the paused piece over again then.
    qint64 credit = 0;
    bool waiting = false;
    std::chrono::steady_clock::time_point due;
    QElapsedTimer lastPaint;

    // The window thread's: who hears the job, and the worker that runs it (set before the start,
    // read by the worker too).
    FetchListener* listener = nullptr;
    TransferWorker* runner = nullptr;
    // The worker's: the job has a connection of its own, so its silence counts; its last connection
    // could not be made for want of a file descriptor.
    bool connected = false;
    bool outOfFiles = false;

    // Back to the state before the start, but for the phase shown.
    void rewind();
};

// Runs transfers with libcurl, many at once on one multi handle, inside the event loop of the
// thread it lives in.
// curl waits for some FTP replies (the end of a download, the answer to QUIT) inside its own
// calls: FTP runs in a thread of its own, where that blocks no window. Web servers hold nothing
// back that curl waits for inside a call, so web transfers run in the window thread itself and
// cost no hop between threads per item; a redirect to FTP ends such a job with redirectsToFtp.
// What a job tells and how it ended is posted to the Transfer, which tells its listener on the window
// thread.
// A large file's bytes go to the disk on the worker's own writer thread.
class TransferWorker : public QObject, private SpeedShare::Listener {
public:
    enum class Reach { Web, WebAndFtp };
    TransferWorker(Transfer& home, Reach reach);
    ~TransferWorker() override;  // in the thread it lives in

    // In the transfer thread: a job the window thread gave up meanwhile does not start.
    void start(const std::shared_ptr<TransferJob>& job);
    void stop(const std::shared_ptr<TransferJob>& job);
    // From any thread: every connection stops reading, so curl waits for no server any more
    // and whatever call it is in returns. Idle connections die with it; the next job opens new ones.
    void hangUp();
    // The same for the connections of one fetch.
    void hangUp(Fetcher::Id fetch);


private:
    struct Callbacks;  // curl's calls into a job
    // self is the job that connects; the socket is the worker's, as the connection outlives the job.
    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onCloseSocket(void* self, curl_socket_t socket);
    // From any thread: the limit in force changed; the paused transfers go on soon, under the new one.
    void limitChanged() override;
    // The job's request goes out on the connection curl gave it: the connection is the job's now.
    void uses(TransferJob& job);
    void rebalance();
    // A piece that came under a limit: true when the job may take it now, false when it pauses
    // until the limit has paid for it.
    bool pace(TransferJob& job, qint64 bytes);
    // Lets the paused jobs whose wait is over go on, and wakes again for the next.
    void wakePaced();
    void wakeAt(std::chrono::steady_clock::time_point when);
    // Ends every job that has been silent for its response wait; wakes again for the next.
    void checkSilence();
    void finish(CURL* easy, CURLcode code);
    // At most this many connections to one host and port; further jobs wait inside curl for one to
    // come free.
    void setPerSite(int connections);
    // The process has no file descriptor left for a connection: the worker keeps fewer connections
    // from now on, three quarters of those open, and the job waits in curl for one of them. False
    // when none is open that could come free.
    bool fewerConnections();
    // The connections a job's file may have at once.
    int connections(const TransferJob& job) const;
    // The first request's answer: true when it may go on. A part answers a request for a part only.
    bool firstAnswered(TransferJob& job);
    // The first answer holds the file's first part: the rest goes to further connections, or to
    // this one again.
    void split(TransferJob& first);
    // Does what the plan of a file answered.
    void follow(const std::shared_ptr<Segments>& group, const SegmentPlan::Next& next);
    void stopPart(Segments& group, SegmentPlan::Part part);
    // Starts a connection for a part of the plan; none once the file is given up.
    void launch(const std::shared_ptr<Segments>& group, const SegmentPlan::Start& start);
    void partEnded(const std::shared_ptr<TransferJob>& part);
    // The file changed under its parts: it is fetched again on one connection.
    void restart(const std::shared_ptr<TransferJob>& first);
    // Sets a job up to ask only for what its file does not hold yet.
    void continueFrom(const std::shared_ptr<TransferJob>& job, const Continuation& from);
    // Asks the disk for room for the file, once its first bytes came.
    void reserve(TransferJob& job);
    void fileEnded(const std::shared_ptr<Segments>& group, const std::shared_ptr<TransferJob>& first);
    // Tells the window thread that a job ended.
    void report(const std::shared_ptr<TransferJob>& job);
    void setPhase(TransferJob& job, FetchPhase phase);
    // Tells the file's listener how many of its jobs hold a connection.
    void showConnections(TransferJob& job);
    void decide(TransferJob& job);
    void paint(TransferJob& job);
    // Tells the job's listener on the window thread, if the job is still the one it waits for.
    void tell(TransferJob& job, std::function<void(FetchListener&)> call);
    // What is told goes to the window thread in batches, at most about 20 a second: the window
    // thread wakes for a batch, not for every step. Progress and the end go at once. A worker in
    // the window thread calls at once.
    void send(std::function<void()> call);
    void flush();

    Transfer& home_;
    const Reach reach_;
    DiskWriter writer_;
    std::vector<std::weak_ptr<SpeedShare>> shares_;  // those it listens to
    std::atomic<bool> rebalancePosted_ = false;
    QTimer pacer_;  // the next end of a wait under the limit
    std::chrono::steady_clock::time_point pacerDue_;
    std::mutex socketsLock_;
    std::unordered_map<curl_socket_t, Fetcher::Id> sockets_;  // every socket curl has open, and its latest user
    QTimer idle_;
    // Lives as long as the worker: a new connection to a server of the run resumes its TLS session.
    // Connections are the multi handle's, so that a lowered cap per site can close them all.
    CURLSH* share_ = nullptr;
    std::unique_ptr<CurlMulti> multi_;                              // made in the transfer thread
    std::unordered_map<CURL*, std::shared_ptr<TransferJob>> jobs_;  // the running ones
    long perSite_ = 0;
    long connectionCap_ = 0;  // connections at most in all, once the descriptors ran out; 0: none
    std::vector<std::function<void()>> outbox_;
    QTimer flushTimer_;
};

}  // namespace quorvex
