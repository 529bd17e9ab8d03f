#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace quorvex {

// One libcurl multi handle driven by the Qt event loop of the thread it lives in: socket notifiers
// and a timer wake it, so a waiting transfer costs no CPU. Its connection cache lives as long as
// the object, so consecutive transfers to one server reuse their connection.
class CurlMulti : public QObject {
public:
    // Told once for every started handle, after the handle left the multi handle; the receiver
    // may clean the easy handle up.
    using Ended = std::function<void(CURL* easy, CURLcode result)>;

    explicit CurlMulti(Ended ended, QObject* parent = nullptr);
    ~CurlMulti() override;  // handles still running are dropped without being reported

    bool start(CURL* easy);
    // At most this many connections to one host and port, counting every handle.
    void setPerSite(int connections);
    // At most this many connections in all, and a quarter of them idle; further handles wait until
    // one comes free.
    void setTotal(long connections);
    // Ends a running handle with result: at once, or as soon as curl returns when called from
    // inside one of its callbacks (curl forbids removing a handle there).
    void stop(CURL* easy, CURLcode result);
    // A handle whose write callback paused it, from inside that callback: the handle waits for
    // resume() alone, and nothing else wakes it meanwhile.
    void hold(CURL* easy);
    // Lets a held handle go on. curl hands the paused piece over again within this call; a write
    // callback that fails then ends the handle with curl's result, as it would have in a transfer.
    void resume(CURL* easy);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(QSocketNotifier*& notifier, curl_socket_t socket, bool read, bool wanted);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    // Reports finished and stopped handles once curl has returned control.
    void settle();
    bool watchesAnything() const;
    void end(CURL* easy, CURLcode result);
    // Pausing and resuming is the one public way to have curl run a handle again soon.
    void pauseAndResume(CURL* easy);

    CURLM* multi_;
    Ended ended_;
    QTimer timer_;
    // curl 7.88 can leave a handle watching no socket and timing nothing (an FTP data connection
    // set up on a reused control connection while the reply came at once): its own wait loop
    // would call again within a second. This wakes such a handle instead of waiting forever.
    QTimer nudge_;
    std::unordered_map<curl_socket_t, Watch> watches_;
    std::unordered_set<CURL*> running_;
    std::unordered_set<CURL*> held_;
    std::vector<std::pair<CURL*, CURLcode>> stopping_;
    int acting_ = 0;
};

}  // namespace quorvex
