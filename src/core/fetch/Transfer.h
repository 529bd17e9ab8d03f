#pragma once

#include "core/base/Failure.h"
#include "core/fetch/Fetcher.h"
#include "core/fetch/TransferWorker.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace quorvex {

class DownloadUi;
class Transfer;
class TransferWorker;
struct Activity;
struct TransferJob;

// The FTP route of the download method: hands an address and a file to the transfer engine.
class clsDownload {
public:
    explicit clsDownload(Transfer& transfer) : transfer_(transfer) {}
    // True when the transfer completed without error.
    bool Get_File(const QString& sURLFileName, int saveFile);

private:
    Transfer& transfer_;
};

// Fetches HTTP, HTTPS and FTP addresses into files with libcurl, many at once. Web transfers run
// in the window thread's own event loop, FTP ones in a thread of their own (TransferWorker), so the
// window stays responsive and a stop is answered at once, whatever a server holds back. Each
// transfer writes its connection, size, status and error lines and the progress bar through its
// own DownloadUi on the window thread. LvDownloadFile waits for one transfer; a transfer it
// started while activity.isDownloading is true ends as soon as it turns false.
class Transfer : public QObject, public Fetcher {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultResponseWait{50000};

    Transfer(DownloadUi& ui, const Activity& activity, QObject* parent = nullptr);
    // Gives a running transfer up and ends the transfer thread without waiting for any server.
    ~Transfer() override;

    // Fetches url into the open file (cut to what arrives); true when the whole resource is in
    // the file. FTP addresses go through downloadFileBySystem.
    bool LvDownloadFile(const QString& url, int file) override;
    void resume(const QString& url, int file, std::shared_ptr<KeptBytes> kept, DownloadUi& ui,
                std::function<void(const FetchResult&)> done) override;
    // Gives every transfer up at once: their files get no byte more; the transfer thread ends
    // them on its own.
    void cancel() override;
    void setPerSite(int connections) override;
    void setSegments(int connections) override { segments_ = connections; }
    void setProxy(const net::ProxySetup& setup) override { proxy_ = setup; }
    void setTrust(const net::Trust& trust) override { trust_ = trust; }
    // Applied at once to the transfers in flight, and again whenever its hours begin or end.
    void setSpeedLimit(const SpeedLimit& limit) override;
    // The bytes the transfers took from the speed limit so far, less what they gave back.
    qint64 takenFromLimit() const { return share_.taken(); }
    // The local clock the hours of the speed limit are read against.
    void setClock(std::function<QDateTime()> clock) { share_.setClock(std::move(clock)); }
    // True when the resource was fetched into the open file.
    bool downloadFileBySystem(const QString& url, int file);

    // How long a transfer waits for the next byte from the server (the response, then every
    // part of the body) before it fails.
    void setResponseWait(std::chrono::milliseconds wait) { responseWait_ = wait; }

    // Where a word on the whole run goes, told once: the process ran out of file descriptors and
    // the transfers go on with fewer connections. Unset, it goes to the error and status lines.
    std::function<void(const QString&)> onNotice;

private:
    friend class clsDownload;
    friend class TransferWorker;
    // What the last fetch came to.
    struct Outcome {
        bool stopped = false;
        Failure failure;  // a CURLcode, or CURLE_WRITE_ERROR for a file that cannot be cut
        QString source;
        qint64 length = -1;  // as announced; -1 when the response gave none
        qint64 received = 0;
        QByteArray disposition{};  // the final answer's Content-Disposition
        QByteArray contentType{};  // and its Content-Type
        long status = 0;           // the final answer's, or the FTP server's last reply
        bool ftp = false;
        qint64 retryAfter = 0;  // seconds, as curl read the final answer's Retry-After
    };

    // Runs one transfer to its end into last_; true when it completed without error.
    bool fetchNow(const QString& url, int file);
    // Starts one transfer, continuing what kept (if any) says the file holds; ended runs once on
    // this thread, never inside this call.
    void begin(const QString& url, int file, const std::shared_ptr<KeptBytes>& kept, DownloadUi& ui,
               std::function<void(const Outcome&)> ended);
    // The lines of a transfer's end; true when the whole resource is in the file.
    bool conclude(const Outcome& outcome, bool ftp, DownloadUi& ui);
    // From the transfer thread: runs the calls in order on the window thread.
    void post(std::vector<std::function<void()>> calls);
    // Lines of a job, and its end, as the worker tells them.
    void show(const std::shared_ptr<TransferJob>& job, const std::function<void(DownloadUi&)>& write);
    void ended(const std::shared_ptr<TransferJob>& job);
    // From a worker: it keeps fewer connections, for want of file descriptors.
    void outOfFiles();
    void reportError(const Outcome& outcome, DownloadUi& ui);
    // Hands a job to its worker's thread.
    void startOn(TransferWorker* worker, const std::shared_ptr<TransferJob>& job);

    DownloadUi& ui_;
    const Activity& activity_;
    QThread thread_;
    SpeedShare share_;                     // outlives both workers
    std::unique_ptr<TransferWorker> web_;  // lives in this thread
    TransferWorker* ftp_;                  // lives in thread_, deleted when it finishes
    std::unordered_set<std::shared_ptr<TransferJob>> current_;
    std::chrono::milliseconds responseWait_ = defaultResponseWait;
    int segments_ = 1;
    net::ProxySetup proxy_;  // the environment's, until a run sets its own
    net::Trust trust_;       // the system's store, until a run sets its own
    Outcome last_;
    bool toldOutOfFiles_ = false;
};

}  // namespace quorvex
