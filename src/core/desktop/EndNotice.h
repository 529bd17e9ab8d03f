#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace quorvex::desktop {

class Notifier;

// The notice before the machine is suspended or powered off: a count of seconds the window shows,
// and a desktop notification whose click cancels, as the window's button does.
class EndNotice : public QObject {
    Q_OBJECT
public:
    // notifier may be null: then the window alone tells. Its action becomes this notice's cancel.
    explicit EndNotice(Notifier* notifier, std::chrono::milliseconds length = std::chrono::seconds(60),
                       QObject* parent = nullptr);

    // Starts the count for what is to happen ("关机", "睡眠"); a count going on starts afresh.
    void start(const QString& what);
    // Stops the count: due never comes. Nothing when no count goes on.
    void cancel();
    bool isActive() const { return end_.isActive(); }
    // Whole seconds left, rounded up.
    int secondsLeft() const;

Q_SIGNALS:
    void tick(int secondsLeft);  // about once a second while the count goes on
    void due();
    void cancelled();

private:
    void stop();

    Notifier* notifier_;
    std::chrono::milliseconds length_;
    QDeadlineTimer deadline_;
    QTimer end_;
    QTimer ticker_;
};

}  // namespace quorvex::desktop
