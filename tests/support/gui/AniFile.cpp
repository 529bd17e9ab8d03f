/*
 * Builds small cursor, icon and animated cursor files in memory, byte by byte, so tests need no
 * binary samples. iconFile() makes a single image, and its result can serve as a frame for
 * aniFile(), which wraps frames, rates and sequence in RIFF chunks. All numbers go through put16()
 * and put32(), which write the low byte first.
 */
#include "AniFile.h"

#include <QtEndian>

namespace quorvex::test {

namespace {
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
}  // namespace

QByteArray iconFile(QColor colour, int type, QPoint hotSpot)
{
    constexpr int side = 4;
    QByteArray image;
    put32(image, 40);  // BITMAPINFOHEADER
    put32(image, side);
    put32(image, side * 2);  // colour rows and mask rows
    put16(image, 1);
    put16(image, 32);
    put32(image, 0);
    // 4 x 4 pixels of 4 bytes plus 4 mask rows of 4 bytes: 64 + 16 = 80.
    put32(image, side * side * 4 + side * 4);
    for (int i = 0; i < 4; ++i)
        put32(image, 0);
    // Bytes run blue, green, red, alpha. With a single colour the bottom-up row order makes no
    // difference.
    for (int i = 0; i < side * side; ++i) {
        image.append(char(colour.blue()));
        image.append(char(colour.green()));
        image.append(char(colour.red()));
        image.append(char(255));
    }
    // Mask rows are padded to 4 bytes, although 4 pixels need only 4 bits.
    image.append(QByteArray(side * 4, '\0'));  // AND mask: every pixel drawn

    QByteArray file;
    put16(file, 0);
    put16(file, quint16(type));
    put16(file, 1);
    file.append(char(side));
    file.append(char(side));
    file.append('\0');
    file.append('\0');
    // A cursor entry holds the hot spot where an icon entry holds planes and bits per pixel.
    put16(file, quint16(type == 2 ? hotSpot.x() : 1));
    put16(file, quint16(type == 2 ? hotSpot.y() : 32));
    put32(file, quint32(image.size()));
    // The image starts after the 6-byte file header and one 16-byte entry.
    put32(file, 22);
    return file + image;
}

QByteArray riffChunk(const QByteArray& id, const QByteArray& data)
{
    QByteArray out = id;
    // The size leaves out the padding: 3 data bytes are stored as size 3 but make a 12-byte chunk.
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray aniFile(const AniParts& parts)
{
    // Without a sequence each frame is one step; two frames with the sequence 0, 1, 0 make three
    // steps.
    const quint32 steps = quint32(parts.sequence.empty() ? parts.frames.size() : parts.sequence.size());
    QByteArray header;
    // Nine fields of 4 bytes, this size included.
    put32(header, 36);
    put32(header, quint32(parts.frames.size()));
    put32(header, steps);
    for (int i = 0; i < 4; ++i)
        put32(header, 0);  // width, height, bit count, planes: unused with icon frames
    put32(header, parts.defaultRate);
    put32(header, parts.flags);

    QByteArray body = "ACON" + riffChunk("anih", header);
    if (!parts.rates.empty()) {
        QByteArray rates;
        for (quint32 r : parts.rates)
            put32(rates, r);
        body += riffChunk("rate", rates);
    }
    if (!parts.sequence.empty()) {
        QByteArray sequence;
        for (quint32 s : parts.sequence)
            put32(sequence, s);
        body += riffChunk("seq ", sequence);
    }
    QByteArray frames = "fram";
    for (const QByteArray& f : parts.frames)
        frames += riffChunk("icon", f);
    body += riffChunk("LIST", frames);

    QByteArray file = "RIFF";
    // Counts what follows this field, "ACON" included, so the file is 8 bytes longer than the
    // number.
    put32(file, quint32(body.size()));
    return file + body;
}

}  // namespace quorvex::test
