#include "core/probe/Prober.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/settings/Settings.h"

#include <QElapsedTimer>
#include <QTimer>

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
            settings::read(keys::ftpAnonymousPassword).toUtf8(), net::ProxySetup::read()};
}

Prober::Prober(QString& log, const Activity& activity, QObject* parent)
    : QObject(parent), activity_(activity), probe_(log)
{
}

void Prober::获取重定向网址2(const QString& url, const ProbeSettings& settings)
{
    auto show = [this](const QString& text) {
        if (showWaiting)
            showWaiting(text);
    };
    probe_.reset();
    show(QString());
    const std::optional<ProbeTarget> target = splitProbeUrl(url);
    if (!target)
        return;
    const std::chrono::seconds limit = std::max(settings.timeout, std::chrono::seconds(0));

    Wait wait(this);
    wait.until(&probe_, &Probe::done);
    probe_.start(*target, settings.ftpPassword,
                 settings.proxy.routeFor(schemeName(target->scheme), target->host).server);
    if (probe_.probeDone)
        wait.finish();

    QElapsedTimer clock;
    clock.start();
    auto showElapsed = [&] {
        show(QStringLiteral("正在分析：") + QString::number(double(clock.elapsed()) / 1000, 'f', 1));
    };
    showElapsed();
    QTimer ticker;
    ticker.setInterval(labelRefresh);
    connect(&ticker, &QTimer::timeout, this, showElapsed);
    ticker.start();

    if (wait.timeout(limit).stopWhen([this] { return activity_.stopAnalysis; }).exec() == WaitEnd::Destroyed)
        return;
    probe_.close();
}

}  // namespace quorvex
