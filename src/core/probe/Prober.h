#pragma once

#include "core/probe/Probe.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvex {

struct Activity;

// The time-limited probe of one address: connects, then waits, with the window alive, until the
// reply is judged, the analysis time-out passes or the analysis is stopped. It follows no
// redirect itself.
class Prober : public QObject {
public:
    Prober(QString& log, const Activity& activity, QObject* parent = nullptr);

    // Label10: empty as a probe starts, then the seconds waited ("正在分析：0.0"), a few times a second.
    std::function<void(const QString&)> showWaiting;
    // A fixed time-out instead of the setting 选项/分析超时设置, which is otherwise read at every probe.
    void setTimeout(std::chrono::seconds timeout) { timeout_ = timeout; }

    // Afterwards the probe holds the answer; an address of another scheme only resets it.
    void 获取重定向网址2(const QString& url);
    const Probe& probe() const { return probe_; }

private:
    const Activity& activity_;
    Probe probe_;
    std::optional<std::chrono::seconds> timeout_;
};

}  // namespace quorvex
