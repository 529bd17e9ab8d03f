#include "core/probe/Prober.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/settings/Settings.h"

#include <algorithm>

namespace quorvex {

namespace {
constexpr std::chrono::milliseconds labelRefresh{200};

QString schemeName(ProbeTarget::Scheme scheme)
{
    switch (scheme) {
    case ProbeTarget::Scheme::Https:
        return QStringLiteral("https");
    case ProbeTarget::Scheme::Ftp:
        return QStringLiteral("ftp");
    case ProbeTarget::Scheme::Http:
        break;
    }
    return QStringLiteral("http");
}
}  // namespace

ProbeSettings ProbeSettings::read()
{
    return {std::chrono::seconds(settings::number(keys::analysisTimeout)),
            settings::read(keys::ftpAnonymousPassword).toUtf8(), net::ProxySetup::read(),
            net::Trust::withFile(settings::read(keys::caCertificates))};
}

Prober::Prober(QString& log, const Activity& activity, QObject* parent)
    : QObject(parent), activity_(activity), probe_(log)
{
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(labelRefresh);
    connect(&probe_, &Probe::done, this, &Prober::end);
    connect(&limit_, &QTimer::timeout, this, &Prober::end);
    connect(&ticker_, &QTimer::timeout, this, &Prober::showElapsed);
}

void Prober::show(const QString& text)
{
    if (showWaiting)
        showWaiting(text);
}

void Prober::showElapsed()
{
    show(QStringLiteral("正在分析：") + QString::number(double(clock_.elapsed()) / 1000, 'f', 1));
}

bool Prober::begin(const QString& url, const ProbeSettings& settings)
{
    cancel();
    probe_.reset();
    show(QString());
    const std::optional<ProbeTarget> target = splitProbeUrl(url);
    if (!target)
        return false;
    waiting_ = true;
    clock_.start();
    probe_.start(*target, settings.ftpPassword,
                 settings.proxy.routeFor(schemeName(target->scheme), target->host).server, settings.trust);
    showElapsed();
    if (waiting_) {
        limit_.start(std::max(settings.timeout, std::chrono::seconds(0)));
        ticker_.start();
    }
    return true;
}

void Prober::end()
{
    if (!waiting_)
        return;
    cancel();
    emit ended();
}

void Prober::cancel()
{
    waiting_ = false;
    limit_.stop();
    ticker_.stop();
    probe_.close();
}

void Prober::获取重定向网址2(const QString& url, const ProbeSettings& settings)
{
    Wait wait(this);
    wait.until(this, &Prober::ended);
    if (!begin(url, settings))
        return;
    if (wait.stopWhen([this] { return activity_.stopAnalysis; }).exec() == WaitEnd::Destroyed)
        return;
    cancel();
}

}  // namespace quorvex
