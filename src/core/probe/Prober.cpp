/*
 * Builds the request for one address from a snapshot of the settings and runs it through the probe
 * under a time limit. begin() starts the probe at once, or after a look-up of the desktop's proxy
 * on a pool thread. The probe's done() and the limit both lead to end(), which tears the run down
 * through cancel() and then emits ended(). waiting_ tells whether a run is live, and lookup_
 * numbers the look-ups so that late answers are dropped.
 */
#include "core/probe/Prober.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/settings/Settings.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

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
    ProbeSettings s;
    s.timeout = std::chrono::seconds(settings::number(keys::analysisTimeout));
    s.ftpPassword = settings::read(keys::ftpAnonymousPassword).toUtf8();
    s.proxy = net::ProxySetup::read();
    s.trust = net::Trust::withFile(settings::read(keys::caCertificates));
    s.sites = net::SiteRules::read();
    s.userAgent = validatedUserAgentText(settings::read(keys::userAgent));
    // Has to follow sites, whose rules name the files to read. cookieFile is not filled here, so
    // whoever sets it later must call readCookies() again, or cookiesFor() finds nothing for it.
    s.readCookies();
    return s;
}

void ProbeSettings::readCookies()
{
    cookieFiles_.clear();
    QStringList files{cookieFile};
    for (const net::SiteRule& rule : sites.rules())
        files << rule.cookieFile;
    for (const QString& file : files) {
        // A file named by several rules is read once, and an empty name never becomes a key.
        if (file.isEmpty() || cookieFiles_.count(file) != 0)
            continue;
        auto cookies = std::make_shared<Cookies>();
        cookies->jar = net::CookieJar::read(file, &cookies->problem);
        cookieFiles_.emplace(file, std::move(cookies));
    }
}

// The rule's own file goes before the general one. The pointer belongs to cookieFiles_, so it must
// not be kept across another readCookies().
const ProbeSettings::Cookies* ProbeSettings::cookiesFor(const net::SiteRule* rule) const
{
    const QString& file = rule && !rule->cookieFile.isEmpty() ? rule->cookieFile : cookieFile;
    const auto found = cookieFiles_.find(file);
    return found == cookieFiles_.end() ? nullptr : found->second.get();
}

std::optional<ProbeRequest> probeRequest(const QString& url, const ProbeSettings& settings, qint64 now)
{
    std::optional<ProbeTarget> target = splitProbeUrl(url);
    if (!target)
        return std::nullopt;
    ProbeRequest request{*target, {}, {}};
    const net::SiteRule* rule = settings.sites.ruleFor(target->host);
    ProbeTarget& t = request.target;
    t.userAgent = rule && !rule->userAgent.isEmpty() ? rule->userAgent : settings.userAgent;
    // Only None and Fixed touch the referrer; the others keep what splitProbeUrl() left in the
    // target.
    switch (rule ? rule->referrer : net::SiteRule::Referrer::Default) {
    case net::SiteRule::Referrer::None:
        t.referer.clear();
        break;
    case net::SiteRule::Referrer::Fixed:
        t.referer = rule->fixedReferrer;
        break;
    case net::SiteRule::Referrer::Page:  // no page is known to the probe: the address's folder
    case net::SiteRule::Referrer::Default:
        break;
    }
    // An unreadable file does not stop the probe: it goes out without these cookies, and the
    // reason travels along for begin() to log.
    if (const ProbeSettings::Cookies* cookies = settings.cookiesFor(rule)) {
        if (cookies->jar)
            t.cookie = cookies->jar->headerFor(QUrl(url.trimmed()), now);
        request.cookieProblem = cookies->problem;
    }
    const net::ProxySetup setup = rule ? settings.proxy.forRoute(rule->route) : settings.proxy;
    request.route = setup.routeFor(schemeName(t.scheme), t.host);
    return request;
}

// The log and the activity are held by reference and must outlive this object.
Prober::Prober(QString& log, const Activity& activity, QObject* parent)
    : QObject(parent), log_(log), activity_(activity), probe_(log)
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
    // Ends an earlier run without ended(), and resets the probe before the address is judged, so a
    // refused address leaves no old answer behind.
    cancel();
    probe_.reset();
    show(QString());
    std::optional<ProbeRequest> request = probeRequest(url, settings, QDateTime::currentSecsSinceEpoch());
    if (!request)
        return false;
    request->target.headers = ownHeaders;
    if (!request->cookieProblem.isEmpty())
        log_ += QStringLiteral("出错信息：") + request->cookieProblem + QStringLiteral("\r\n");
    // Set before the probe starts: end() ignores a done() that comes while waiting_ is false, even
    // one raised inside start().
    waiting_ = true;
    clock_.start();
    if (request->route.fromSystem) {
        // The desktop's route may wait on a PAC file: it is asked off this thread, within the time-out.
        const quint64 lookup = ++lookup_;
        auto* watcher = new QFutureWatcher<net::ProxyRoute>(this);
        // The lambda copies what it needs, since the caller's settings may be gone when the answer
        // comes. Example: a first begin() raises lookup_ to 1 in cancel() and takes 2; a second
        // one reaches 3 and takes 4, so the answer numbered 2 is dropped.
        connect(watcher, &QFutureWatcherBase::finished, this,
                [this, watcher, lookup, target = request->target, ftp = settings.ftpPassword, trust = settings.trust] {
                    watcher->deleteLater();
                    if (lookup == lookup_ && waiting_)
                        probe_.start(target, ftp, watcher->result().server, trust);
                });
        // Set after the connection, so that finished() cannot be missed.
        watcher->setFuture(QtConcurrent::run(net::systemRouteFor, QUrl(url.trimmed())));
    } else {
        probe_.start(request->target, settings.ftpPassword, request->route.server, settings.trust);
    }
    showElapsed();
    // The probe may have ended within start(); starting the ticker then would leave it running
    // with nothing to stop it. A negative time-out counts as zero.
    if (waiting_) {
        limit_.start(std::max(settings.timeout, std::chrono::seconds(0)));
        ticker_.start();
    }
    return true;
}

void Prober::end()
{
    // Of done() and the time-out, only the first to arrive is reported.
    if (!waiting_)
        return;
    // The teardown comes before the signal, so a slot on ended() can call begin() without its new
    // run being cancelled here.
    cancel();
    emit ended();
}

void Prober::cancel()
{
    waiting_ = false;
    ++lookup_;
    limit_.stop();
    ticker_.stop();
    probe_.close();
}

void Prober::获取重定向网址2(const QString& url, const ProbeSettings& settings)
{
    Wait wait(this);
    // Registered before begin(), because ended() may already be emitted inside it.
    wait.until(this, &Prober::ended);
    if (!begin(url, settings))
        return;
    // Destroyed means this object is gone, so no member may be touched any more, not even by
    // cancel().
    if (wait.stopWhen([this] { return activity_.stopAnalysis; }).exec() == WaitEnd::Destroyed)
        return;
    cancel();
}

}  // namespace quorvex
