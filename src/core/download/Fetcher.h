#pragma once

#include <QString>

namespace quorvex {

// Fetches one HTTP or FTP address into a file for the download method. The call waits in an
// event loop, so the window stays responsive, and gives up when the run is stopped. The file is
// the caller's open descriptor, written from its start: it is never reached by a name, which in
// a shared folder may lead elsewhere by then.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // True when the whole resource is in the file.
    virtual bool LvDownloadFile(const QString& url, int file) = 0;
    // Ends the current transfer, if any; the waiting call then returns false.
    virtual void cancel() = 0;
};

}  // namespace quorvex
