#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace quorvex {

// How a wait ended.
enum class WaitEnd {
    Finished,   // the awaited signal came, or finish() was called
    TimedOut,   // the time-out passed first
    Stopped,    // the stop request was seen, or the application is quitting
    Destroyed,  // the owner is gone: the caller must return without touching it
};

// The one way the program waits for something: it sleeps in a QEventLoop, so the window keeps
// handling its events and the process uses no CPU, until one of the ends above.
class Wait {
public:
    explicit Wait(QObject* owner);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    template <typename Sender, typename Signal> Wait& until(const Sender* sender, Signal signal)
    {
        connections_.push_back(QObject::connect(sender, signal, &loop_, [this] { end(WaitEnd::Finished); }));
        return *this;
    }
    // Measured on a monotonic clock from exec().
    Wait& timeout(std::chrono::milliseconds limit);
    // Looked at before the wait and each time the loop has handled its pending events.
    Wait& stopWhen(std::function<bool()> stopped);
    // For an end that comes as a callback rather than a signal; exec() then returns at once.
    void finish() { end(WaitEnd::Finished); }

    WaitEnd exec();

private:
    void end(WaitEnd how);

    QEventLoop loop_;
    QTimer timer_;
    std::chrono::milliseconds limit_{-1};
    std::function<bool()> stopped_;
    std::vector<QMetaObject::Connection> connections_;
    bool ended_ = false;
    WaitEnd result_ = WaitEnd::Stopped;
};

// Lets the events that are pending run once, so stop presses and list edits reach long work.
void letPendingEventsRun();

}  // namespace quorvex
