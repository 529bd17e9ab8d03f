// The native host's reader: however the browser's bytes are split, the frames come out the same; a
// message it takes holds only links within their bounds, and the window's channel carries each of
// them whole and reads them back as they were.
#include "Fuzz.h"
#include "core/desktop/InstanceChannel.h"
#include "core/desktop/NativeMessages.h"

using namespace quorvex;
using namespace quorvex::desktop;
using namespace quorvex::fuzz;

namespace {
struct Frames {
    QList<QByteArray> messages;
    native::FrameReader::State end;
    std::optional<QString> problem;
};

Frames read(QByteArrayView bytes, qsizetype part)
{
    native::FrameReader reader;
    Frames frames;
    for (qsizetype at = 0; at < bytes.size() && reader.state() != native::FrameReader::State::Refused; at += part) {
        reader.take(bytes.sliced(at, std::min(part, bytes.size() - at)));
        while (reader.state() == native::FrameReader::State::Message)
            frames.messages << reader.takeMessage();
    }
    frames.end = reader.state();
    frames.problem = reader.problem();
    return frames;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype part = 1 + data[0] % 97;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Frames whole = read(bytes, std::max<qsizetype>(1, bytes.size()));
    const Frames parts = read(bytes, part);
    check(whole.messages == parts.messages && whole.end == parts.end && whole.problem == parts.problem,
          "the parts come to the same messages and the same end as the whole");

    // Each frame, and the input as one message of its own.
    QList<QByteArray> messages = whole.messages;
    messages << bytes.toByteArray();
    for (const QByteArray& message : messages) {
        const auto result = native::readMessage(message);
        const auto* taken = std::get_if<native::Message>(&result);
        const auto* add = taken ? std::get_if<native::Add>(taken) : nullptr;
        if (!add)
            continue;
        check(!add->links.empty() && add->links.size() <= size_t(native::maxLinks), "within the count of links");
        for (const HandedLink& link : add->links)
            check(!linkProblem(link), "only links within their bounds");
        WindowRequest request;
        request.links = add->links;
        RequestReader channel;
        check(channel.take(encodeRequest(request)) == RequestReader::State::Done &&
                  channel.request().links == add->links,
              "the window's channel carries them as they were");
    }
    return 0;
}
