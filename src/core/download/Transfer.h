#pragma once

#include "core/base/Failure.h"
#include "core/download/Fetcher.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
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

// Fetches HTTP, HTTPS and FTP addresses into files with libcurl, one at a time. Each call waits
// in an event loop on the calling (window) thread; web transfers run in that very loop, FTP ones
// in a thread of their own (TransferWorker), so the window stays responsive and a stop is answered
// at once, whatever a server holds back. The connection, size, status and error lines and the progress bar are
// written through the DownloadUi on the calling thread. A transfer started while
// activity.isDownloading is true ends as soon as it turns false.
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
    // Gives the current transfer up at once: its file gets no byte more; the transfer thread ends
    // it on its own.
    void cancel() override;
    // True when the resource was fetched into the open file.
    bool downloadFileBySystem(const QString& url, int file);

    // How long a transfer waits for the next byte from the server (the response, then every
    // part of the body) before it fails.
    void setResponseWait(std::chrono::milliseconds wait) { responseWait_ = wait; }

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
    };

    // Runs one transfer to its end into last_; true when it completed without error.
    bool fetch(const QString& url, int file);
    // From the transfer thread: runs the calls in order on the window thread.
    void post(std::vector<std::function<void()>> calls);
    // Lines of a job, and its end, as the worker tells them.
    void show(const std::shared_ptr<TransferJob>& job, const std::function<void(DownloadUi&)>& write);
    void ended(const std::shared_ptr<TransferJob>& job);
    void reportError();
    // Hands a job to its worker's thread.
    void startOn(TransferWorker* worker, const std::shared_ptr<TransferJob>& job);

    DownloadUi& ui_;
    const Activity& activity_;
    QThread thread_;
    std::unique_ptr<TransferWorker> web_;  // lives in this thread
    TransferWorker* ftp_;                  // lives in thread_, deleted when it finishes
    std::shared_ptr<TransferJob> current_;
    std::chrono::milliseconds responseWait_ = defaultResponseWait;
    Outcome last_;
};

}  // namespace quorvex
