#pragma once

#include <QCursor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class QWidget;

namespace quorvex {

// A Windows animated cursor (RIFF "ACON"): its frames and the order and time they are shown in.
struct AniCursor {
    struct Frame {
        QImage image;
        QPoint hotSpot;
    };
    std::vector<Frame> frames;
    std::vector<int> sequence;     // frame number of each step
    std::vector<int> durationsMs;  // time of each step
};

// Reads an ANI file: the "anih" header, optional "rate" and "seq " chunks and the "LIST" "fram"
// of "icon" chunks holding ICO or CUR images. nullopt for anything malformed.
std::optional<AniCursor> parseAni(const QByteArray& bytes);

// Cycles the frames of an ANI file as the cursor of some widgets.
class AnimatedCursor : public QObject {
public:
    explicit AnimatedCursor(QObject* parent = nullptr);

    // False when the file is missing or broken; the widgets keep their cursor then.
    bool load(const QString& path);
    bool isLoaded() const { return !cursors_.empty(); }
    // Shows the cursor on these widgets and starts the animation.
    void attach(const QList<QWidget*>& widgets);
    // Stops and gives the widgets their normal cursor back.
    void restore();

private:
    void show();
    void advance();

    std::vector<QCursor> cursors_;
    std::vector<int> sequence_;
    std::vector<int> durationsMs_;
    size_t step_ = 0;
    QList<QPointer<QWidget>> widgets_;
    QTimer timer_;
};

}  // namespace quorvex
