#include "core/fetch/CurlMulti.h"

#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

#include <sys/resource.h>

namespace quorvex {

namespace {
constexpr int nudgeMs = 10;
// Idle connections kept for the next transfers. curl's own measure, four for each handle added at
// the moment, is too few between the items of a run, when most are naming or placing their files:
// it closed the connections the next items would have taken. Kept ones hold descriptors, which
// placing a file needs too: under a tight limit of open files curl's measure stays.
constexpr long keptConnections = 64;
bool roomToKeepConnections()
{
    rlimit files{};
    return ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= rlim_t(keptConnections * 16);
}
}

CurlMulti::CurlMulti(Ended ended, QObject* parent) : QObject(parent), ended_(std::move(ended))
{
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    if (roomToKeepConnections())
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, keptConnections);
    timer_.setSingleShot(true);
    // curl times its waits under a speed limit with this: a coarse timer, up to 5% late, would
    // hold a limited transfer as much below its limit.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    nudge_.setSingleShot(true);
    connect(&nudge_, &QTimer::timeout, this, [this] {
        ++acting_;
        for (CURL* easy : running_) {
            if (!held_.contains(easy))
                pauseAndResume(easy);
        }
        --acting_;
        settle();
    });
}

CurlMulti::~CurlMulti()
{
    for (CURL* easy : running_)
        curl_multi_remove_handle(multi_, easy);
    curl_multi_cleanup(multi_);
}

bool CurlMulti::start(CURL* easy)
{
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    running_.insert(easy);
    return true;
}

void CurlMulti::setPerSite(int connections)
{
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
}

void CurlMulti::setTotal(long connections)
{
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
    // Idle connections kept for later hold descriptors too, which placing a file needs.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, std::max(1L, connections / 4));
}

void CurlMulti::stop(CURL* easy, CURLcode result)
{
    if (!running_.contains(easy))
        return;
    if (acting_ > 0)
        stopping_.emplace_back(easy, result);
    else
        end(easy, result);
}

void CurlMulti::hold(CURL* easy)
{
    if (running_.contains(easy))
        held_.insert(easy);
}

void CurlMulti::resume(CURL* easy)
{
    if (held_.erase(easy) == 0)
        return;
    ++acting_;
    const CURLcode result = curl_easy_pause(easy, CURLPAUSE_CONT);
    --acting_;
    // curl 7.88 only returns what the write callback said of the paused piece: the transfer itself
    // would read on to the end of the answer.
    if (result != CURLE_OK)
        stop(easy, result);
    if (acting_ == 0)
        settle();
}

void CurlMulti::pauseAndResume(CURL* easy)
{
    curl_easy_pause(easy, CURLPAUSE_ALL);
    curl_easy_pause(easy, CURLPAUSE_CONT);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE) {
        multi->unwatch(socket);
        return 0;
    }
    Watch& w = multi->watches_[socket];
    multi->watch(w.read, socket, true, what & CURL_POLL_IN);
    multi->watch(w.write, socket, false, what & CURL_POLL_OUT);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    // curl asks not to be called back from here: the timer fires from the event loop, even at 0 ms.
    auto* multi = static_cast<CurlMulti*>(self);
    if (timeoutMs < 0)
        multi->timer_.stop();
    else
        multi->timer_.start(static_cast<int>(timeoutMs));
    return 0;
}

void CurlMulti::watch(QSocketNotifier*& notifier, curl_socket_t socket, bool read, bool wanted)
{
    if (!notifier) {
        if (!wanted)
            return;
        notifier = new QSocketNotifier(socket, read ? QSocketNotifier::Read : QSocketNotifier::Write, this);
        const int events = read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        connect(notifier, &QSocketNotifier::activated, this, [this, socket, events] { act(socket, events); });
    }
    notifier->setEnabled(wanted);
}

void CurlMulti::unwatch(curl_socket_t socket)
{
    const auto it = watches_.find(socket);
    if (it == watches_.end())
        return;
    // The notifier may be the one whose signal is being delivered; it goes when the loop is back.
    for (QSocketNotifier* notifier : {it->second.read, it->second.write}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    watches_.erase(it);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    ++acting_;
    curl_multi_socket_action(multi_, socket, events, &running);
    --acting_;
    settle();
}

void CurlMulti::settle()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE)
            end(message->easy_handle, message->data.result);
    }
    for (const auto& [easy, result] : std::exchange(stopping_, {})) {
        if (running_.contains(easy))
            end(easy, result);
    }

    if (running_.size() > held_.size() && !timer_.isActive() && !watchesAnything())
        nudge_.start(nudgeMs);
}

bool CurlMulti::watchesAnything() const
{
    for (const auto& [socket, w] : watches_) {
        if ((w.read && w.read->isEnabled()) || (w.write && w.write->isEnabled()))
            return true;
    }
    return false;
}

void CurlMulti::end(CURL* easy, CURLcode result)
{
    running_.erase(easy);
    held_.erase(easy);
    curl_multi_remove_handle(multi_, easy);
    ended_(easy, result);
}

}  // namespace quorvex
