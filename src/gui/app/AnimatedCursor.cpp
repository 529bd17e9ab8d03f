/*
 * Turns the bytes of a RIFF animated cursor into frames, a step order and step times, and plays
 * them as the cursor of a set of widgets. parseAni checks and splits the file, load makes a
 * QCursor of each frame, and attach starts the display at step 0. From then on show and advance
 * keep each other going through a one-shot timer until restore stops it. The sequence and the
 * durations have one entry per step, so step_ indexes both.
 */
#include "gui/app/AnimatedCursor.h"

#include <QFile>
#include <QWidget>
#include <QtEndian>

#include <algorithm>

namespace quorvex {

namespace {
constexpr quint32 iconFlag = 1;      // frames are ICO or CUR images, not raw bitmaps
constexpr quint32 sequenceFlag = 2;  // a "seq " chunk orders the frames
constexpr int jiffyMs = 1000 / 60;
// Bounds the number of values read from a chunk and, times 60, each value: 600000 jiffies of 16 ms
// make 9600000 ms, which still fits an int.
constexpr int maxSteps = 10000;

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

// One chunk of a RIFF body: four-letter id and data.
struct Chunk {
    QByteArray id;
    QByteArrayView data;
};

// Splits a RIFF body into its chunks; nullopt when a size runs past the end.
std::optional<std::vector<Chunk>> chunks(QByteArrayView body)
{
    std::vector<Chunk> out;
    qsizetype pos = 0;
    while (pos + 8 <= body.size()) {
        const quint32 size = u32(body.data() + pos + 4);
        // The loop condition leaves at least 8 bytes here, so the subtraction cannot go negative.
        // The check must come before sliced(), which needs a range inside the view.
        if (size > quint32(body.size() - pos - 8))
            return std::nullopt;
        out.push_back({body.sliced(pos, 4).toByteArray(), body.sliced(pos + 8, size)});
        // A chunk with 5 data bytes at position 0 puts the next one at 0 + 8 + 5 + 1 = 14.
        pos += 8 + qsizetype(size) + (size & 1);  // chunks are padded to even sizes
    }
    return out;
}

// Clamps each value while it is still unsigned, so no result is negative; one to three bytes left
// at the end are ignored.
std::vector<int> dwords(QByteArrayView data)
{
    std::vector<int> out;
    for (qsizetype pos = 0; pos + 4 <= data.size() && out.size() < size_t(maxSteps); pos += 4)
        out.push_back(int(std::min<quint32>(u32(data.data() + pos), quint32(maxSteps * 60))));
    return out;
}

// An ICO or CUR image; a cursor's hot spot comes from its directory entry, an icon's is its centre.
std::optional<AniCursor::Frame> frame(QByteArrayView data)
{
    // The 6-byte directory header and one 16-byte entry must be there, which also covers the hot
    // spot read at offsets 10 and 12.
    if (data.size() < 6 + 16)
        return std::nullopt;
    const quint16 type = u16(data.data() + 2);
    if (u16(data.data()) != 0 || (type != 1 && type != 2) || u16(data.data() + 4) == 0)
        return std::nullopt;
    QByteArray bytes = data.toByteArray();
    if (type == 2)
        qToLittleEndian<quint16>(1, bytes.data() + 2);  // the reader wants an icon directory
    QImage image;
    if (!image.loadFromData(bytes, "ICO") || image.isNull())
        return std::nullopt;
    const QPoint hotSpot = type == 2 ? QPoint(u16(data.data() + 10), u16(data.data() + 12))
                                     : QPoint(image.width() / 2, image.height() / 2);
    return AniCursor::Frame{image, hotSpot};
}
}  // namespace

std::optional<AniCursor> parseAni(const QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "ACON")
        return std::nullopt;
    // The size field leaves out the first 8 bytes. A value beyond the real length is cut to it,
    // and one below 4 ends before the body and is refused.
    const qsizetype end = std::min<qsizetype>(qsizetype(u32(bytes.constData() + 4)) + 8, bytes.size());
    if (end < 12)
        return std::nullopt;
    const QByteArrayView body = QByteArrayView(bytes).sliced(12, end - 12);
    const auto parts = chunks(body);
    if (!parts)
        return std::nullopt;

    std::optional<QByteArrayView> header;
    std::vector<int> rates;
    std::vector<int> sequence;
    AniCursor ani;
    for (const Chunk& chunk : *parts) {
        if (chunk.id == "anih") {
            header = chunk.data;
        } else if (chunk.id == "rate") {
            rates = dwords(chunk.data);
        } else if (chunk.id == "seq ") {
            sequence = dwords(chunk.data);
        } else if (chunk.id == "LIST" && chunk.data.startsWith("fram")) {
            const auto icons = chunks(chunk.data.sliced(4));
            if (!icons)
                return std::nullopt;
            for (const Chunk& icon : *icons) {
                if (icon.id != "icon")
                    continue;
                auto f = frame(icon.data);
                // One unreadable frame refuses the whole file, since leaving it out would shift
                // the frame numbers that the sequence uses.
                if (!f)
                    return std::nullopt;
                ani.frames.push_back(std::move(*f));
            }
        }
    }
    if (!header || header->size() < 36 || ani.frames.empty())
        return std::nullopt;
    const quint32 flags = u32(header->data() + 32);
    if (!(flags & iconFlag))
        return std::nullopt;
    const int defaultRate = int(std::min<quint32>(u32(header->data() + 28), quint32(maxSteps * 60)));

    if (!(flags & sequenceFlag) || sequence.empty()) {
        sequence.resize(std::min<size_t>(ani.frames.size(), size_t(maxSteps)));
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = int(i);
    }
    for (size_t i = 0; i < sequence.size(); ++i) {
        if (sequence[i] >= int(ani.frames.size()))
            return std::nullopt;
        // Rates belong to steps, not frames. Steps beyond the table take the header's rate, and a
        // rate of 0 becomes one jiffy, 16 ms.
        const int jiffies = i < rates.size() ? rates[i] : defaultRate;
        ani.durationsMs.push_back(std::max(jiffies, 1) * jiffyMs);
    }
    ani.sequence = std::move(sequence);
    return ani;
}

AnimatedCursor::AnimatedCursor(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AnimatedCursor::advance);
}

bool AnimatedCursor::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<AniCursor> ani = parseAni(file.readAll());
    if (!ani)
        return false;
    // Reached only with a parsed file, so a failed load leaves an earlier cursor in place.
    cursors_.clear();
    for (const AniCursor::Frame& f : ani->frames)
        cursors_.emplace_back(QPixmap::fromImage(f.image), f.hotSpot.x(), f.hotSpot.y());
    sequence_ = ani->sequence;
    durationsMs_ = ani->durationsMs;
    step_ = 0;
    return true;
}

void AnimatedCursor::attach(const QList<QWidget*>& widgets)
{
    if (!isLoaded())
        return;
    for (QWidget* w : widgets)
        widgets_ << w;
    step_ = 0;
    show();
}

void AnimatedCursor::restore()
{
    timer_.stop();
    for (const QPointer<QWidget>& w : std::as_const(widgets_)) {
        if (w)
            w->unsetCursor();
    }
    widgets_.clear();
}

void AnimatedCursor::show()
{
    const QCursor& cursor = cursors_[size_t(sequence_[step_])];
    for (const QPointer<QWidget>& w : std::as_const(widgets_)) {
        if (w)
            w->setCursor(cursor);
    }
    // A single step needs no timer and stays as a still cursor.
    if (sequence_.size() > 1)
        timer_.start(durationsMs_[step_]);
}

void AnimatedCursor::advance()
{
    step_ = (step_ + 1) % sequence_.size();
    show();
}

}  // namespace quorvex
