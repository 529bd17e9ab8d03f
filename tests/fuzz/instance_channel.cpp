// The framing of the window's channel: however the bytes are split as they arrive, the reader comes to
// the same end and the same request, within its bounds; a request it takes, sent again, reads the same.
#include "Fuzz.h"
#include "core/desktop/InstanceChannel.h"

using namespace quorvex;
using namespace quorvex::desktop;
using namespace quorvex::fuzz;

namespace {
bool same(const WindowRequest& a, const WindowRequest& b)
{
    return a.addresses == b.addresses && a.raise == b.raise && a.takeHandover == b.takeHandover;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the size of the parts the rest arrives in.
    const qsizetype part = 1 + data[0] % 97;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    RequestReader whole;
    whole.take(bytes);
    RequestReader parts;
    for (qsizetype at = 0; at < bytes.size() && parts.state() == RequestReader::State::More; at += part)
        parts.take(QByteArrayView(bytes).sliced(at, std::min(part, bytes.size() - at)));
    check(whole.state() == parts.state(), "the parts come to the same end as the whole");
    if (whole.state() != RequestReader::State::Done)
        return 0;
    check(same(whole.request(), parts.request()), "and to the same request");
    check(whole.request().addresses.size() < 10000, "within the bound of lines");

    const QByteArray again = encodeRequest(whole.request());
    for (const QByteArray& line : again.split('\n')) {
        if (line.size() > 64 * 1024)
            return 0;  // an address that grew as its bytes became text is not sent
    }
    RequestReader sent;
    check(sent.take(again) == RequestReader::State::Done && same(sent.request(), whole.request()),
          "a request sent again reads the same");
    return 0;
}
