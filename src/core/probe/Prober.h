#pragma once

#include "core/net/Cookies.h"
#include "core/net/SiteRules.h"
#include "core/probe/Probe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quorvex {

struct Activity;

// What a probe takes from the settings store. An analysis reads it once, as it starts, not at every
// probe: it costs a look-up of the settings file for each value.
struct ProbeSettings {
    std::chrono::seconds timeout{50};  // 选项/分析超时设置
    QByteArray ftpPassword;            // 选项/FTP匿名密码, for the anonymous login
    net::ProxySetup proxy;             // the transfers' proxy too
    net::Trust trust;                  // 下载选项/证书 beside the system's store, as the transfers trust
    net::SiteRules sites;              // 网站规则/规则
    QString userAgent;                 // 下载选项/浏览器标识; "" for the probe's own
    QString cookieFile;                // for the sites whose rules name none; "" for none

    // A cookie file as read once for the analysis: its cookies, or why it could not be read.
    struct Cookies {
        std::optional<net::CookieJar> jar;
        QString problem;
    };
    // The files of cookieFile and of every rule, read once the settings are complete.
    void readCookies();
    // The cookies for a request to the host under its rule; nullptr where none are given.
    const Cookies* cookiesFor(const net::SiteRule* rule) const;

    static ProbeSettings read();

private:
    std::map<QString, std::shared_ptr<const Cookies>> cookieFiles_;
};

// What the probe of the address asks under the host's rule and the settings: the route, the user
// agent, the referrer and the cookies. The route from the desktop's settings is left to the caller
// (systemRouteFor may wait on a PAC file).
struct ProbeRequest {
    ProbeTarget target;
    net::ProxyRoute route;
    QString cookieProblem;  // why the rule's cookie file could not be read; "" when it could
};
std::optional<ProbeRequest> probeRequest(const QString& url, const ProbeSettings& settings, qint64 now);

// The time-limited probe of one address: connects, then waits, with the window alive, until the
// reply is judged, the analysis time-out passes or the analysis is stopped. It follows no
// redirect itself.
class Prober : public QObject {
    Q_OBJECT
public:
    Prober(QString& log, const Activity& activity, QObject* parent = nullptr);

    // Label10: empty as a probe starts, then the seconds waited ("正在分析：0.0"), a few times a second.
    // Each address (each hop of a redirect) is asked for as its host's rule says.
    std::function<void(const QString&)> showWaiting;
    // The item's own header lines that the next probes send, in place of the rule's and the
    // settings' lines of the same names.
    QList<QByteArray> ownHeaders;
    // Waits in place; afterwards the probe holds the answer. An address of another scheme only resets it.
    void 获取重定向网址2(const QString& url, const ProbeSettings& settings);
    // The same probe without waiting: ended() follows once the reply is judged, the connection
    // failed or the time-out passed. False, with nothing started, for an address of another scheme.
    bool begin(const QString& url, const ProbeSettings& settings);
    // Gives up waiting, as a stop does: the answer keeps what it holds and ended() does not follow.
    void cancel();
    const Probe& probe() const { return probe_; }

signals:
    void ended();

private:
    void end();
    void show(const QString& text);
    void showElapsed();

    QString& log_;
    const Activity& activity_;
    Probe probe_;
    QTimer limit_;
    QTimer ticker_;
    QElapsedTimer clock_;
    bool waiting_ = false;
    quint64 lookup_ = 0;  // the system's route asked for last; a later begin or a cancel drops its answer
};

}  // namespace quorvex
