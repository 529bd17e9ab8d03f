// An answer's header lines from any server, and any Content-Range value: a range that is kept lies
// in order inside its total; validators kept can be sent back as If-Range as they came, bounded; a
// status has three digits and a length is none or a count; every status line starts the answer afresh.
#include "Fuzz.h"
#include "core/fetch/HttpHeaders.h"

#include <QList>

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
bool inOrder(const std::optional<ContentRange>& range)
{
    return !range || (range->first >= 0 && range->first <= range->last && range->last < range->total);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    check(inOrder(parseContentRange(input)), "a range lies in order inside its total");
    if (isSendableHeader(input))
        check(!input.contains('\r') && !input.contains('\n') && !input.contains('\0') && input.contains(':'),
              "a header line that goes out cannot end the header");
    HeaderReading r;
    const ResponseHeaders& h = r.answer;
    for (const QByteArray& line : input.split('\n')) {
        const HeaderLine kind = readHeaderLine(r, line);
        if (kind == HeaderLine::Status)
            check(r.inHeader && h.etag.isEmpty() && h.lastModified.isEmpty() && h.disposition.isEmpty() && !h.range &&
                      !h.hasLocation && !h.acceptsRanges && h.length == -1,
                  "a status line starts afresh");
        check(kind != HeaderLine::End || !r.inHeader, "a header ends at its blank line");
        check(h.status >= 0 && h.status <= 999, "a status of three digits");
        check(h.length >= -1, "no length below none");
        check(inOrder(h.range), "a kept range lies in order inside its total");
        check(h.etag.size() <= 512 && h.lastModified.size() <= 64, "validators are bounded");
        for (const char c : h.etag)
            check(static_cast<unsigned char>(c) > 0x20 && c != 0x7F, "an ETag has no blank or control character");
        for (const char c : h.lastModified)
            check(c >= 0x20 && c < 0x7F, "a date is printable");
        check(!h.locationIsFtp || h.hasLocation, "an FTP location is a location");
        const QByteArray validator = h.validator();
        check(validator.isEmpty() || validator == h.etag || validator == h.lastModified, "the validator is one given");
        check(!validator.startsWith("W/") || validator == h.lastModified, "a weak ETag is never sent as If-Range");
    }
    return 0;
}
