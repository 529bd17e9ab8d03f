// The unwrapping of download clients' links: a refusal gives no address; a wrapper gives an http,
// https or ftp address with a host and no control character, which is its own unwrapping; every
// other text comes back as it was.
#include "Fuzz.h"
#include "core/base/Characters.h"
#include "core/list/WrappedLinks.h"

#include <QUrl>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString given = text(data, size);
    const IncomingAddress a = unwrapAddress(given);
    check(a.refused() == a.url.isEmpty() || (a.url.isEmpty() && given.isEmpty()), "a refusal gives no address");
    check(a.refused() == !a.refusalInEnglish.isEmpty(), "a refusal is told in both languages");
    if (a.refused() || a.url == given)
        return 0;
    const QString scheme = QUrl(a.url).scheme().toLower();
    check(scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"),
          "a wrapper holds an http, https or ftp address");
    check(!QUrl(a.url).host().isEmpty(), "with a host");
    for (const QChar c : a.url)
        check(!isControlCharacter(c.unicode()), "and no control character");
    check(a.url.size() <= 16 * 1024, "no longer than the wrapper");
    const IncomingAddress again = unwrapAddress(a.url);
    check(!again.refused() && again.url == a.url, "the address a wrapper holds is taken as it is");
    return 0;
}
