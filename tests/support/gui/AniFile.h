#pragma once

#include <QByteArray>
#include <QColor>
#include <QPoint>

#include <vector>

namespace quorvex::test {

// A 4 x 4 single-colour image as an ICO (type 1) or CUR (type 2) file; a cursor carries its hot spot.
QByteArray iconFile(QColor colour, int type = 2, QPoint hotSpot = {});

// Pieces of an animated cursor; empty vectors leave their chunk out.
struct AniParts {
    std::vector<QByteArray> frames;
    std::vector<quint32> rates;     // jiffies per step
    std::vector<quint32> sequence;  // frame number per step
    quint32 defaultRate = 10;
    quint32 flags = 1;  // 1 icon frames, 2 sequence
};
QByteArray aniFile(const AniParts& parts);

// One RIFF chunk: id, little-endian size, data, padding to an even size.
QByteArray riffChunk(const QByteArray& id, const QByteArray& data);

}  // namespace quorvex::test
