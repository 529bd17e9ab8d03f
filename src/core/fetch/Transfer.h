#pragma once

#include "core/fetch/Fetcher.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quorvex {

class TransferWorker;
struct TransferJob;

// Fetches HTTP, HTTPS and FTP addresses into files with libcurl, many at once. Web transfers run
// in the window thread's own event loop, FTP ones in a thread of their own (TransferWorker), so the
// window stays responsive and a stop is answered at once, whatever a server holds back. Each fetch's
// listener hears it on the window thread.
class Transfer : public QObject, public Fetcher {
    Q_OBJECT
public:
    explicit Transfer(QObject* parent = nullptr);
    // Gives every fetch up and ends the transfer thread without waiting for any server.
    ~Transfer() override;

    Id start(const FetchRequest& request, FetchListener& listener) override;
    void cancel(Id fetch) override;
    void forget(Id fetch) override;
    // Cancels every fetch.
    void cancelAll();

private:
    friend class TransferWorker;
    // From the transfer thread: runs the calls in order on the window thread.
    void post(std::vector<std::function<void()>> calls);
    // What a job tells, and its end, as the worker tells them.
    void tell(const std::shared_ptr<TransferJob>& job, const std::function<void(FetchListener&)>& call);
    void ended(const std::shared_ptr<TransferJob>& job);
    // From a worker: it keeps fewer connections, for want of file descriptors.
    void outOfFiles();
    // Hands a job to its worker's thread.
    void startOn(TransferWorker* worker, const std::shared_ptr<TransferJob>& job);
    // Gives the fetch up: its file takes no byte more, its worker ends it. The job; none when the
    // fetch was not on its way.
    std::shared_ptr<TransferJob> giveUp(Id fetch);
    bool isCurrent(const std::shared_ptr<TransferJob>& job) const;
    // A fetch that follows its redirects itself: each hop to an address asks it as the request's
    // hopFor says, through the desktop's route looked up off this thread where that is asked for.
    void hop(const std::shared_ptr<TransferJob>& job, const QUrl& to);
    void startHop(const std::shared_ptr<TransferJob>& job, const QUrl& to, const FetchHop& way);
    // The redirect the job's answer ended on: true when its next hop is on its way.
    bool followRedirect(const std::shared_ptr<TransferJob>& job);
    // Ends the job from the event loop with the code, and the reason where one is given.
    void endHop(const std::shared_ptr<TransferJob>& job, int code, const QString& problem = {});

    QThread thread_;
    std::unique_ptr<TransferWorker> web_;  // lives in this thread
    TransferWorker* ftp_;                  // lives in thread_, deleted when it finishes
    std::unordered_map<Id, std::shared_ptr<TransferJob>> current_;
    std::unordered_map<Id, FetchListener*> stopping_;  // cancelled, to be told so from the event loop
    Id last_ = 0;
    bool toldOutOfFiles_ = false;
};

}  // namespace quorvex
