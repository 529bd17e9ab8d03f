/*
 * Drives one fetch to its end inside a nested event loop: run() starts it and waits, fetchEnded()
 * keeps the result and ends the wait, and stop() cancels from within that loop.
 */
#include "WaitedFetch.h"

#include "core/base/Wait.h"

namespace quorvex::test {

FetchRequest requestFor(const QString& url, int file, FetchRequest base)
{
    base.url = url;
    base.protocol = &quorvex::Protocol::of(url);
    base.file = file;
    return base;
}

bool WaitedFetch::run(Transfer& transfer, const FetchRequest& request)
{
    result.reset();
    lines_.emplace(ui_, request.trust);
    transfer_ = &transfer;
    Wait wait(&transfer);
    wait_ = &wait;
    fetch_ = transfer.start(request, *this);
    const WaitEnd end = wait.exec();
    // The Wait is a local of run(), so no later fetchEnded() may reach it through this pointer.
    wait_ = nullptr;
    return end == WaitEnd::Finished && result && result->whole();
}

void WaitedFetch::stop()
{
    if (transfer_ && fetch_)
        transfer_->cancel(fetch_);
}

void WaitedFetch::fetchEnded(const FetchResult& ended)
{
    fetch_ = 0;
    lines_->fetchEnded(ended);
    result = ended;
    if (wait_)
        wait_->finish();
}

}  // namespace quorvex::test
