#pragma once

#include "core/probe/Probe.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace quorvex {

struct Activity;

// What a probe takes from the settings store. An analysis reads it once, as it starts, not at every
// probe: it costs a look-up of the settings file for each value.
struct ProbeSettings {
    std::chrono::seconds timeout{50};  // 选项/分析超时设置
    QByteArray ftpPassword;            // 选项/FTP匿名密码, for the anonymous login
    net::ProxySetup proxy;             // the transfers' proxy too

    static ProbeSettings read();
};

// The time-limited probe of one address: connects, then waits, with the window alive, until the
// reply is judged, the analysis time-out passes or the analysis is stopped. It follows no
// redirect itself.
class Prober : public QObject {
public:
    Prober(QString& log, const Activity& activity, QObject* parent = nullptr);

    // Label10: empty as a probe starts, then the seconds waited ("正在分析：0.0"), a few times a second.
    std::function<void(const QString&)> showWaiting;
    // Afterwards the probe holds the answer; an address of another scheme only resets it.
    void 获取重定向网址2(const QString& url, const ProbeSettings& settings);
    const Probe& probe() const { return probe_; }

private:
    const Activity& activity_;
    Probe probe_;
};

}  // namespace quorvex
