#pragma once

#include "core/download/FetchLines.h"
#include "core/fetch/Transfer.h"

#include <QPointer>

#include <optional>

namespace quorvex {
class DownloadUi;
class Wait;
}  // namespace quorvex

namespace quorvex::test {

// A request as the run makes one, for an address and a file: the rest as base has it.
FetchRequest requestFor(const QString& url, int file, FetchRequest base = {});

// One fetch at a time, driven to its end in an event loop: its lines go to ui as the window shows them.
class WaitedFetch : public FetchListener {
public:
    explicit WaitedFetch(DownloadUi& ui) : ui_(ui) {}

    // True when the whole resource is in the file; false when it failed, was stopped, or the
    // transfer went away meanwhile (result stays empty then).
    bool run(Transfer& transfer, const FetchRequest& request);
    // Gives the fetch on its way up, as a stop press does; run() returns once it heard the end.
    void stop();

    std::optional<FetchResult> result;

private:
    void fetchPhase(FetchPhase phase) override { lines_->fetchPhase(phase); }
    void fetchConnections(int count) override { lines_->fetchConnections(count); }
    void fetchLength(qint64 length) override { lines_->fetchLength(length); }
    void fetchProgress(qint64 received, qint64 length) override { lines_->fetchProgress(received, length); }
    void fetchEnded(const FetchResult& result) override;

    DownloadUi& ui_;
    std::optional<FetchLines> lines_;
    QPointer<Transfer> transfer_;
    Wait* wait_ = nullptr;
    Fetcher::Id fetch_ = 0;
};

}  // namespace quorvex::test
