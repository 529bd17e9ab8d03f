/*
 * Gives a run's requests the route and headers that the probe's settings name for a host.
 * askAsSitesSay either hangs a callback on the request, which asks transferHop about each address
 * it is given, or adds one user agent header. transferHop and pageUserAgent both take their
 * answers from probeRequest.
 */
#include "core/download/SiteHops.h"

#include "core/probe/Prober.h"

#include <QDateTime>

namespace quorvex {

bool followsEachHop(const ProbeSettings& sites)
{
    return !sites.sites.rules().empty() || !sites.cookieFile.isEmpty() ||
           sites.proxy.mode == net::ProxySetup::Mode::System;
}

FetchHop transferHop(const QUrl& url, const ProbeSettings& sites, qint64 now)
{
    FetchHop hop;
    const std::optional<ProbeRequest> request = probeRequest(QString::fromUtf8(url.toEncoded()), sites, now);
    // Without a probe request the hop gets its proxy route alone, with no headers and no problem.
    if (!request) {
        hop.proxy = sites.proxy.routeFor(url.scheme(), url.host());
        return hop;
    }
    hop.proxy = request->route;
    hop.problem = request->cookieProblem;
    const ProbeTarget& t = request->target;
    if (!t.userAgent.isEmpty())
        hop.headers << "User-Agent: " + t.userAgent.toUtf8();
    const net::SiteRule* rule = sites.sites.ruleFor(t.host);
    const auto referrer = rule ? rule->referrer : net::SiteRule::Referrer::Default;
    // Without a rule that asks for one the transfer sends none, as it always has.
    if ((referrer == net::SiteRule::Referrer::Page || referrer == net::SiteRule::Referrer::Fixed) &&
        !t.referer.isEmpty())
        hop.headers << "Referer: " + t.referer.toUtf8();
    if (!t.cookie.isEmpty())
        hop.headers << "Cookie: " + t.cookie;
    return hop;
}

QString pageUserAgent(const QString& url, const std::shared_ptr<const ProbeSettings>& sites)
{
    if (!sites)
        return {};
    const std::optional<ProbeRequest> request = probeRequest(url, *sites, 0);
    return request ? request->target.userAgent : sites->userAgent;
}

void askAsSitesSay(FetchRequest& request, const std::shared_ptr<const ProbeSettings>& sites)
{
    if (!sites)
        return;
    // The callback holds its own shared_ptr, so the settings live as long as the request can ask,
    // and it reads the clock at each call, so cookies are judged by the time of that hop.
    if (followsEachHop(*sites))
        request.hopFor = [sites](const QUrl& to) { return transferHop(to, *sites, QDateTime::currentSecsSinceEpoch()); };
    else if (!sites->userAgent.isEmpty())
        request.headers << "User-Agent: " + sites->userAgent.toUtf8();
}

}  // namespace quorvex
