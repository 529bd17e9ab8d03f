/*
 * Two timers drive the loop: one starts the action inside it, the other exits with code 1, so a
 * timeout differs from quit(), which gives 0.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace quorvex::test {

bool endsProgram(const std::function<void()>& action, int timeoutMs)
{
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    start.start(0);
    guard.start(timeoutMs);
    return QCoreApplication::exec() == 0;
}

}  // namespace quorvex::test
