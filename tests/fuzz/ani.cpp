// The animated cursor file: a file it accepts plays only frames it has, for a time of at least one step.
#include "Fuzz.h"
#include "gui/app/AnimatedCursor.h"

#include <QGuiApplication>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The icon reader is a plug-in: it needs the application's library paths.
    static int argc = 1;
    static char name[] = "fuzz_ani";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    const auto ani = parseAni(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!ani)
        return 0;
    check(!ani->frames.empty() && !ani->sequence.empty(), "a cursor has frames and steps");
    check(ani->sequence.size() == ani->durationsMs.size(), "every step has its time");
    for (size_t i = 0; i < ani->sequence.size(); ++i) {
        check(ani->sequence[i] >= 0 && size_t(ani->sequence[i]) < ani->frames.size(), "a step shows a frame it has");
        check(ani->durationsMs[i] > 0, "a step lasts");
    }
    for (const AniCursor::Frame& frame : ani->frames)
        check(!frame.image.isNull(), "a frame is an image");
    return 0;
}
