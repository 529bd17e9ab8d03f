#pragma once

#include "core/base/LocalTimeAlarm.h"

#include <QObject>
#include <QTime>

#include <functional>

namespace quorvex {

struct Controls;

// "定时开始" beside the start button: with it on, a press waits for the time of day next to it, and
// the button cancels the wait meanwhile. The box and the time are kept in the settings as they change.
class ScheduledStart : public QObject {
public:
    // start runs the press once the time has come.
    ScheduledStart(Controls& ui, std::function<void()> start, QObject* parent);

    // A press of the start button while no run goes on; true when it was taken here: a pending
    // start cancelled, or one begun.
    bool takePress(bool idle);
    // The local time is read on this clock.
    void setClock(std::function<QDateTime()> clock) { alarm_.setClock(std::move(clock)); }

private:
    void begin(QTime at);
    void end(const QString& statusLine);

    Controls& ui_;
    std::function<void()> start_;
    LocalTimeAlarm alarm_;
};

}  // namespace quorvex
