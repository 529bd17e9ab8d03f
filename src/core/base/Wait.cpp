/*
 * Runs a nested event loop until the first of several ends occurs. Signals, the timer and the stop
 * test all lead to end(), which records the result and quits the loop. Conditions are set up
 * first, then exec() is called and reports how the wait ended.
 */
#include "core/base/Wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace quorvex {

Wait::Wait(QObject* owner)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &loop_, [this] { end(WaitEnd::TimedOut); });
    // The owner's end wins over any other: its destructor may have finished the wait just before.
    if (owner)
        connections_.push_back(QObject::connect(owner, &QObject::destroyed, &loop_, [this] {
            // Reopens a finished wait, so that end() replaces, say, Finished with Destroyed.
            ended_ = false;
            end(WaitEnd::Destroyed);
        }));
}

Wait::~Wait()
{
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
}

Wait& Wait::timeout(std::chrono::milliseconds limit)
{
    limit_ = limit;
    return *this;
}

Wait& Wait::stopWhen(std::function<bool()> stopped)
{
    stopped_ = std::move(stopped);
    return *this;
}

void Wait::end(WaitEnd how)
{
    // The first end counts; later ones must not change the result.
    if (ended_)
        return;
    ended_ = true;
    result_ = how;
    timer_.stop();
    loop_.quit();
}

WaitEnd Wait::exec()
{
    if (stopped_ && stopped_())
        end(WaitEnd::Stopped);
    // An end that came before exec() returns here, since a quit() sent earlier would not stop a
    // loop started afterwards.
    if (ended_)
        return result_;
    // The default of -1 means no time limit, while 0 still starts the timer.
    if (limit_.count() >= 0)
        timer_.start(limit_);
    if (stopped_)
        connections_.push_back(QObject::connect(QAbstractEventDispatcher::instance(),
                                                &QAbstractEventDispatcher::aboutToBlock, &loop_, [this] {
                                                    if (stopped_())
                                                        end(WaitEnd::Stopped);
                                                }));
    loop_.exec();
    // Left from outside: the application quits, which ends every wait as a stop would.
    end(WaitEnd::Stopped);
    return result_;
}

void letPendingEventsRun()
{
    Wait(nullptr).timeout(std::chrono::milliseconds(0)).exec();
}

}  // namespace quorvex
