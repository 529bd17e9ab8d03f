#pragma once

#include "core/download/SpeedLimit.h"
#include "core/net/Proxy.h"
#include "core/net/Tls.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvex {

class DownloadUi;
class KeptBytes;

// How a fetch into a file ended.
struct FetchResult {
    bool ok = false;         // the whole resource is in the file
    QString serverName;      // the file name the answer gave (Content-Disposition), not yet cleaned
    QByteArray contentType;  // the answer's Content-Type, as it came (the start of it)
    // A failure that may pass (see isTransientFailure), and the wait its answer asked for.
    bool transient = false;
    std::optional<std::chrono::seconds> retryAfter;
    // What the file holds of the resource as the fetch ended: a fetch that did not complete is
    // continued from it by resume() with this very ledger, by a retry or, once recorded, a later run.
    // None when the file itself failed (a full disk): its bytes are not kept.
    std::shared_ptr<KeptBytes> kept;
};

// Fetches one HTTP or FTP address into a file for the download method. The call waits in an
// event loop, so the window stays responsive, and gives up when the run is stopped. The file is
// the caller's open descriptor, written from its start: it is never reached by a name, which in
// a shared folder may lead elsewhere by then.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // True when the whole resource is in the file.
    virtual bool LvDownloadFile(const QString& url, int file) = 0;
    // Starts fetching into the file without waiting; its lines go to ui, and done is told, later
    // and on this thread, how it ended. The file already holds kept's ranges of the resource (none
    // for a new file), and only the rest is asked for: web: Range with the strong validator as
    // If-Range, each missing range on its own connection as the segments allow; FTP: REST when the
    // size still matches. An answer that cannot continue them (200, another validator, 416) starts
    // the file afresh, cut first, so old and new bytes never mix; one that is not the range asked
    // for (another start or total) fails as CURLE_RANGE_ERROR. kept follows every write while the
    // fetch runs.
    virtual void resume(const QString& url, int file, std::shared_ptr<KeptBytes> kept, DownloadUi& ui,
                        std::function<void(const FetchResult&)> done) = 0;
    // Ends every transfer; each then reports failure.
    virtual void cancel() = 0;
    // At most this many connections to one host and port at once.
    virtual void setPerSite(int connections) = 0;
    // A large web file whose server takes ranges comes over up to this many connections at once;
    // with more than one, the first request asks for the file's first part only.
    virtual void setSegments(int connections) = 0;
    // The proxy choice every later transfer takes: read once for a run, not for each item.
    virtual void setProxy(const net::ProxySetup& setup) = 0;
    // The certificates every later secure connection trusts: read once for a run.
    virtual void setTrust(const net::Trust& trust) = 0;
    // The speed limit of a run, shared by every transfer in flight, and its hours.
    virtual void setSpeedLimit(const SpeedLimit& limit) = 0;
};

}  // namespace quorvex
