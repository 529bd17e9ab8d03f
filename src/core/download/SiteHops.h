#pragma once

#include "core/fetch/Fetcher.h"

#include <QUrl>

#include <memory>

namespace quorvex {

struct ProbeSettings;

// How a run's transfers ask each host: by the probe's own settings (the rules per site, the user
// agent of the options, the cookie files), read once as the run starts, so that a transfer asks a
// host as its analysis did.

// True where a transfer follows its redirects hop by hop: a rule, a cookie file or the desktop's
// proxy may give each host its own way. Otherwise curl follows them as it always has.
bool followsEachHop(const ProbeSettings& sites);

// The route and the header lines of a transfer's request to the address: the user agent of its
// host's rule or of the options (none: the transfer's own), the referrer its rule asks for (the
// page: the address's folder, as the probe sends it), the cookies of its rule's file or the run's.
// Why not, where that cookie file cannot be read.
FetchHop transferHop(const QUrl& url, const ProbeSettings& sites, qint64 now);

// The user agent a page of the address is loaded with by the webpage method, as the run's settings
// say: its host's rule's, else the options' ("" for the browser's own, and where there are none).
QString pageUserAgent(const QString& url, const std::shared_ptr<const ProbeSettings>& sites);

// Sets the request up to ask as the settings say: each hop by transferHop where followsEachHop,
// else with the options' user agent alone, if one is set. None: as the transfer always asked.
void askAsSitesSay(FetchRequest& request, const std::shared_ptr<const ProbeSettings>& sites);

}  // namespace quorvex
