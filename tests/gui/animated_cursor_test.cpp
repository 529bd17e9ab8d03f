/*
 * Builds animated cursor files in memory from an AniParts description and checks what parseAni()
 * makes of them: frames, hot spots, the order and times of the steps, and a refusal for damaged
 * files. The last test goes through a real file instead: AnimatedCursor loads it, shows it on a
 * widget and, while an event loop runs, moves on to the next frame.
 */
#include "AniFile.h"
#include "gui/app/AnimatedCursor.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quorvex;
using test::AniParts;

TEST(AnimatedCursorTest, ParsesFramesSequenceAndRates)
{
    AniParts parts;
    // One frame is a cursor with its own hot spot and the other an icon without one, so both ways
    // of finding a hot spot are tried.
    parts.frames = {test::iconFile(Qt::red, 2, {1, 3}), test::iconFile(Qt::blue, 1)};
    parts.sequence = {0, 1, 0};
    parts.rates = {5, 10};  // the third step falls back to the header's rate
    parts.defaultRate = 3;
    parts.flags = 3;
    const std::optional<AniCursor> ani = parseAni(test::aniFile(parts));
    ASSERT_TRUE(ani);
    ASSERT_EQ(ani->frames.size(), 2u);
    EXPECT_EQ(ani->frames[0].image.size(), QSize(4, 4));
    EXPECT_EQ(ani->frames[0].image.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(ani->frames[1].image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(ani->frames[0].hotSpot, QPoint(1, 3)) << "a cursor's hot spot comes from its directory";
    EXPECT_EQ(ani->frames[1].hotSpot, QPoint(2, 2)) << "an icon's hot spot is its centre";
    EXPECT_EQ(ani->sequence, (std::vector<int>{0, 1, 0}));
    // A unit of rate becomes 16 ms: 5 gives 80, 10 gives 160, and the header's 3 gives 48 for the
    // step without a rate.
    EXPECT_EQ(ani->durationsMs, (std::vector<int>{5 * 16, 10 * 16, 3 * 16}));
}

TEST(AnimatedCursorTest, WithoutSequenceTheFramesPlayInOrder)
{
    AniParts parts;
    parts.frames = {test::iconFile(Qt::red), test::iconFile(Qt::green)};
    const std::optional<AniCursor> ani = parseAni(test::aniFile(parts));
    ASSERT_TRUE(ani);
    EXPECT_EQ(ani->sequence, (std::vector<int>{0, 1}));
    EXPECT_EQ(ani->durationsMs, (std::vector<int>{10 * 16, 10 * 16}));
}

TEST(AnimatedCursorTest, RefusesBrokenFiles)
{
    // The test above parses a file of the same two frames, so a refusal here comes from the change
    // made to it.
    AniParts good;
    good.frames = {test::iconFile(Qt::red), test::iconFile(Qt::green)};
    const QByteArray valid = test::aniFile(good);

    AniParts badSequence = good;
    // Two frames have the indexes 0 and 1, so 2 is the first one out of range.
    badSequence.sequence = {0, 2};
    badSequence.flags = 3;
    AniParts rawFrames = good;
    rawFrames.flags = 0;
    AniParts noFrames = good;
    noFrames.frames.clear();
    AniParts badIcon = good;
    badIcon.frames[1] = QByteArray(30, 'x');
    QByteArray pastEnd = valid;
    // RIFF, the file size and ACON take 12 bytes and the chunk's name 4 more, so byte 16 is the
    // lowest byte of its little-endian size.
    pastEnd[16] = char(0x7f);  // the anih chunk claims more than the file holds

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not RIFF", "RIFX" + valid.mid(4)},
        {"not ACON", valid.left(8) + "WAVE" + valid.mid(12)},
        {"cut short", valid.left(valid.size() / 2)},
        {"chunk past the end", pastEnd},
        {"sequence names a missing frame", test::aniFile(badSequence)},
        {"raw bitmap frames", test::aniFile(rawFrames)},
        {"no frames", test::aniFile(noFrames)},
        {"frame is no image", test::aniFile(badIcon)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseAni(c.bytes)) << c.what;
}

TEST(AnimatedCursorTest, CyclesOnWidgetsAndRestores)
{
    AniParts parts;
    parts.frames = {test::iconFile(Qt::red), test::iconFile(Qt::green)};
    // One unit is 16 ms, so the second frame is due long before the five-second limit below.
    parts.defaultRate = 1;
    const QString path = QDir::tempPath() + QStringLiteral("/quorvex-cursor-test.ani");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::aniFile(parts));
    file.close();

    QWidget widget;
    AnimatedCursor cursor;
    EXPECT_FALSE(cursor.load(path + QStringLiteral(".missing")));
    ASSERT_TRUE(cursor.load(path));
    // With the file gone before attach(), the frames must come from what load() has already read.
    QFile::remove(path);
    cursor.attach({&widget});
    EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
    const QImage first = widget.cursor().pixmap().toImage();

    // The next frame arrives as a cursor change of the widget.
    QEventLoop loop;
    struct CursorWatch : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::CursorChange)
                loop->quit();
            // Returning false lets the event go on to the widget; the filter only watches.
            return false;
        }
    } watch;
    watch.loop = &loop;
    // Installed after attach(), whose own cursor change would otherwise end the loop before a
    // second frame is shown.
    widget.installEventFilter(&watch);
    // The exit code 1 tells this limit apart from quit(), which returns 0.
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_NE(widget.cursor().pixmap().toImage(), first) << "the second frame follows";

    cursor.restore();
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}
