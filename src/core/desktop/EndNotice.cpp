/*
 * Counts down with two timers: a single-shot one that ends the count with due, and a one-second
 * ticker that reports the time left. Expiry and cancel both pass through stop, which halts the
 * timers and closes the notification before the signal goes out.
 */
#include "core/desktop/EndNotice.h"

#include "core/desktop/Notifier.h"

namespace quorvex::desktop {

EndNotice::EndNotice(Notifier* notifier, std::chrono::milliseconds length, QObject* parent)
    : QObject(parent), notifier_(notifier), length_(length)
{
    end_.setSingleShot(true);
    end_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(std::chrono::seconds(1));
    connect(&end_, &QTimer::timeout, this, [this] {
        stop();
        Q_EMIT due();
    });
    connect(&ticker_, &QTimer::timeout, this, [this] { Q_EMIT tick(secondsLeft()); });
    if (notifier_)
        notifier_->onActivated = [this] { cancel(); };
}

void EndNotice::start(const QString& what)
{
    deadline_ = QDeadlineTimer(length_);
    end_.start(length_);
    ticker_.start();
    // Read after end_ has started, as secondsLeft gives 0 while it is inactive.
    const int seconds = secondsLeft();
    if (notifier_)
        notifier_->notify(texts::endNotice.arg(seconds).arg(what), texts::cancel);
    Q_EMIT tick(seconds);
}

void EndNotice::cancel()
{
    // A second cancel, or one after due, emits nothing.
    if (!isActive())
        return;
    stop();
    Q_EMIT cancelled();
}

void EndNotice::stop()
{
    end_.stop();
    ticker_.stop();
    if (notifier_)
        notifier_->close();
}

int EndNotice::secondsLeft() const
{
    if (!isActive())
        return 0;
    // 59001 ms gives 60, 59000 ms gives 59.
    return int((deadline_.remainingTime() + 999) / 1000);
}

}  // namespace quorvex::desktop
