#include "core/fetch/Fetcher.h"

#include <curl/curl.h>

namespace quorvex {

bool FetchResult::whole() const
{
    // Without a length only a body that arrived counts.
    return !stopped && code == CURLE_OK && (answeredBy == &Protocol::ftp || length >= 0 || received > 0);
}

bool FetchResult::transient() const
{
    return !stopped && answeredBy->isTransient(code, status);
}

}  // namespace quorvex
