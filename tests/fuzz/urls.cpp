// Addresses: resolution of found links, script calls, the probe's split and request, the file
// type and the browsable form end on anything, and keep their promises.
#include "Fuzz.h"
#include "core/probe/Probe.h"
#include "core/probe/UrlRoutines.h"

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // "link \x01 base"
    const QStringList parts = text(data, size).split(QChar(1));
    const QString link = parts.value(0);
    // The default base applies only when the input has no \x01; "link\x01" gives an empty base
    // instead.
    const QString base = parts.value(1, QStringLiteral("http://h/d/p.htm"));
    const QString resolved = resolveLinkUrl(link, base);
    if (link.startsWith(QLatin1String("mailto:")))
        check(resolved == link, "a mail link comes back unchanged");
    // The result is not compared with anything: the call only has to return.
    extractScriptCallUrl(link, base);
    check(urlFileType(link).size() <= 6, "a file type has at most six characters");

    const QUrl browsable = browsableUrl(link);
    if (!browsable.isEmpty()) {
        const QString scheme = browsable.scheme().toLower();
        check((scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) &&
                  !browsable.host().isEmpty(),
              "only web addresses with a host reach the desktop");
    }

    // The link is tried as it came and as resolved, so the split also meets text that resolution
    // would have changed.
    for (const QString& address : {link, resolved}) {
        const std::optional<ProbeTarget> target = splitProbeUrl(address);
        if (!target)
            continue;
        if (target->scheme == ProbeTarget::Scheme::Ftp)
            continue;
        const QByteArray request = Probe::httpRequest(*target);
        // The first blank line must also be the last four bytes, so nothing from the address can
        // end the headers early and leave text behind them.
        check(request.endsWith("\r\n\r\n") && request.indexOf("\r\n\r\n") == request.size() - 4,
              "the request is one header block");
        // Each \r\n uses up one \r and one \n. When all three counts are equal, neither character
        // stands alone in the headers.
        const QByteArray head = request.chopped(4);
        check(head.count('\n') == head.count("\r\n") && head.count('\r') == head.count('\n') && !head.contains('\0'),
              "every header stays on its line");
    }
    return 0;
}
