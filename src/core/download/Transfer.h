#pragma once

#include "core/base/Failure.h"
#include "core/download/Fetcher.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace quorvex {

class CurlMulti;
class DownloadUi;
class Transfer;
struct Activity;

// The FTP route of the download method: hands an address and a file to the transfer engine.
class clsDownload {
public:
    explicit clsDownload(Transfer& transfer) : transfer_(transfer) {}
    // True when the transfer completed without error.
    bool Get_File(const QString& sURLFileName, const QString& sSaveFileName);

private:
    Transfer& transfer_;
};

// Fetches HTTP, HTTPS and FTP addresses into files with libcurl, one at a time, inside the Qt
// event loop: each call waits in a QEventLoop, so the window stays responsive meanwhile. Writes
// the connection, size, status and error lines and the progress bar through the DownloadUi; those
// calls come from inside the transfer and must not run the event loop. A transfer started while
// activity.isDownloading is true ends as soon as it turns false.
class Transfer : public QObject, public Fetcher {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultResponseWait{50000};

    Transfer(DownloadUi& ui, const Activity& activity, QObject* parent = nullptr);
    ~Transfer() override;

    // Fetches url into the file path (created or truncated, closed on return); true when the
    // whole resource is in the file. FTP addresses go through downloadFileBySystem.
    bool LvDownloadFile(const QString& url, const QString& path) override;
    void cancel() override;
    // True when the resource was fetched and the file exists afterwards.
    bool downloadFileBySystem(const QString& url, const QString& path);

    // How long a transfer waits for the next byte from the server (the response, then every
    // part of the body) before it fails.
    void setResponseWait(std::chrono::milliseconds wait) { responseWait_ = wait; }

private:
    friend class clsDownload;
    struct Job;
    // What the last fetch came to.
    struct Outcome {
        bool stopped = false;
        Failure failure;  // a CURLcode, or CURLE_WRITE_ERROR for a file that cannot be created
        QString source;
        qint64 length = -1;  // as announced; -1 when the response gave none
        qint64 received = 0;
    };
    enum class Phase;

    // Runs one transfer to its end into last_; true when it completed without error.
    bool fetch(const QString& url, const QString& path);
    void configure(Job& job, const QByteArray& url);
    void ended(Job& job, int code);
    void setPhase(Job& job, Phase phase);
    void decide(Job& job);
    void paint(Job& job);
    void reportError();

    DownloadUi& ui_;
    const Activity& activity_;
    std::unique_ptr<CurlMulti> multi_;
    Job* current_ = nullptr;
    QTimer idle_;
    std::chrono::milliseconds responseWait_ = defaultResponseWait;
    Outcome last_;
};

}  // namespace quorvex
