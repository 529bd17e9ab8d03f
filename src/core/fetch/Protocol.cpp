/*
 * Decides, for web and FTP addresses, which failures deserve another try and whether a partly
 * fetched file can go on. The two constants hold the differences, and the lookups at the end
 * choose between them, with the web as the fallback.
 */
#include "core/fetch/Protocol.h"

#include "core/fetch/KeptBytes.h"

#include <curl/curl.h>

namespace quorvex {

const Protocol Protocol::web{false, Continuing::Ranges, true, false};
const Protocol Protocol::ftp{true, Continuing::FromEnd, false, true};

bool Protocol::isTransient(int curlCode, long status) const
{
    switch (curlCode) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:  // the connection closed before any answer
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RANGE_ERROR:  // an answer that was not the range asked for: the next may be
        return true;
    case CURLE_HTTP_RETURNED_ERROR:
        return status == 408 || status == 429 || (status >= 500 && status <= 599);
    case CURLE_OK:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return false;
    default:
        // For FTP, a 4xx reply makes a code not listed above transient; the cases above are
        // settled before the reply is looked at.
        return fourHundredsPass && status >= 400 && status <= 499;
    }
}

bool Protocol::canContinue(const Continuation& kept) const
{
    const qint64 have = kept.bytes();
    // This also refuses an unknown length, -1, and a file already complete.
    if (kept.length <= 0 || have <= 0 || have >= kept.length)
        return false;
    // REST knows no holes.
    if (continuing == Continuing::FromEnd)
        return kept.written.size() == 1 && kept.written.front().first == 0;
    return !kept.validator().isEmpty();
}

const Protocol& Protocol::of(const QString& url)
{
    return url.trimmed().startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ? ftp : web;
}

const Protocol& Protocol::ofScheme(const char* scheme)
{
    // A null scheme is tested first and goes as the web's.
    return scheme && qstricmp(scheme, "ftp") == 0 ? ftp : web;
}

}  // namespace quorvex
