#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quorvex {

// Rings once when the local clock reaches a date and time. It looks at the clock at least once a
// minute and again when its timer fires: a change of summer time does not move the moment, a clock
// set or a machine asleep meanwhile moves it by a minute at most, and a timer that fires early
// waits the rest.
class LocalTimeAlarm : public QObject {
public:
    explicit LocalTimeAlarm(std::function<void()> ring, QObject* parent = nullptr);

    void start(const QDateTime& at);
    void stop();
    bool isActive() const { return timer_.isActive(); }
    // The clock it reads: the system's local time unless a test sets its own.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    QDateTime now() const { return clock_(); }

private:
    void check();

    std::function<void()> ring_;
    QTimer timer_;
    QDateTime at_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
};

}  // namespace quorvex
