#pragma once

#include "core/fetch/Fetcher.h"
#include "core/net/Tls.h"

#include <QString>

namespace quorvex {

class DownloadUi;

// What the error line says of a fetch that failed: "code:message/source" (source "libcurl", or
// "file" for a write into the file), a refused secure connection's reason first; empty when it did not fail.
QString fetchErrorText(const FetchResult& result, const net::Trust& trust);

// The window's lines of one fetch, as they tell it while one item goes at a time: the steps of its
// connection, the size line and the bar, and how it ended.
class FetchLines : public FetchListener {
public:
    FetchLines(DownloadUi& ui, net::Trust trust) : ui_(ui), trust_(std::move(trust)) {}

    void fetchPhase(FetchPhase phase) override;
    void fetchLength(qint64 length) override;
    void fetchProgress(qint64 received, qint64 length) override;
    void fetchEnded(const FetchResult& result) override;

private:
    DownloadUi& ui_;
    const net::Trust trust_;
};

}  // namespace quorvex
