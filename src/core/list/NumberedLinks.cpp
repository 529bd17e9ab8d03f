#include "core/list/NumberedLinks.h"

#include "core/base/Wait.h"
#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace quorvex {

namespace {
constexpr qsizetype longestPrefix = 2048;
}  // namespace

std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);  // blanks around the number are allowed
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default rounding sends halves to even
    if (rounded < double(min) || rounded > double(max))
        return std::nullopt;
    return qint64(rounded);
}

QString correctedStep(const QString& text)
{
    const auto step = wholeNumber(text, 1, std::numeric_limits<qint32>::max());
    return step ? text : QStringLiteral("1");
}

bool usableAsUrlPrefix(const QString& clipboardText)
{
    return clipboardText.size() <= longestPrefix && clipboardText.contains(QLatin1String("://"));
}

qint64 Counter::size() const
{
    return last < first ? 0 : (last - first) / std::max<qint64>(step, 1) + 1;
}

QString Counter::text(qint64 number) const
{
    const QString s = QString::number(number);
    return pad ? s.rightJustified(width, QLatin1Char('0')) : s;
}

qint64 NumberedLinks::count() const
{
    return outer.size() * (inner ? inner->size() : 1);
}

void NumberedLinks::forEach(const std::function<void(const NewItem&)>& take) const
{
    for (NumberedLinkCursor cursor(*this); !cursor.atEnd();)
        take(cursor.next());
}

NumberedLinkCursor::NumberedLinkCursor(const NumberedLinks& links)
    : links_(links), type_(urlFileType(links.prefix + QLatin1Char('1') + links.suffix)), total_(links.count()),
      a_(links.outer.first), b_(links.inner ? links.inner->first : 0), sa_(links.outer.text(a_))
{
    if (type_.isEmpty())
        type_ = links.fallbackType;
}

NewItem NumberedLinkCursor::next()
{
    NewItem link;
    link.fileType = type_;
    if (!links_.inner) {
        link.url = links_.prefix + sa_ + links_.suffix;
        link.linkName = links_.namePrefix + sa_;
    } else {
        const QString sb = links_.inner->text(b_);
        link.url = links_.prefix + sa_ + links_.middle + sb + links_.suffix;
        link.linkName = links_.namePrefix + sa_ + QLatin1Char('-') + sb;
    }
    link.key = link.url + link.linkName;
    ++taken_;
    // The counters move only while links remain, so they never step past the top of their width.
    if (!atEnd()) {
        if (links_.inner && b_ + std::max<qint64>(links_.inner->step, 1) <= links_.inner->last) {
            b_ += std::max<qint64>(links_.inner->step, 1);
        } else {
            a_ += std::max<qint64>(links_.outer.step, 1);
            sa_ = links_.outer.text(a_);
            if (links_.inner)
                b_ = links_.inner->first;
        }
    }
    return link;
}

namespace {
// Measured on the window's list and view: what an item costs beside its texts.
constexpr qint64 bytesPerItem = 360;
constexpr qint64 listBytes = qint64(2) << 30;
// A long addition goes in parts, each one change of the list, for about one turn's time between
// two turns of the event loop: the window stays live, and its view lays out its rows once a turn.
constexpr int partSize = 1'000;
constexpr std::chrono::milliseconds turn(40);

qsizetype longestNumber(const Counter& counter)
{
    return std::max(counter.text(counter.first).size(), counter.text(counter.last).size());
}

int addForATurn(DownloadList& list, NumberedLinkCursor& cursor)
{
    QElapsedTimer clock;
    clock.start();
    int added = 0;
    std::vector<NewItem> part;
    part.reserve(partSize);
    do {
        part.clear();
        while (!cursor.atEnd() && int(part.size()) < partSize)
            part.push_back(cursor.next());
        added += list.addMany(part);
    } while (!cursor.atEnd() && clock.elapsed() < turn.count());
    return added;
}
}  // namespace

qint64 listCapacity(const NumberedLinks& links)
{
    qint64 url = links.prefix.size() + longestNumber(links.outer) + links.suffix.size();
    qint64 name = links.namePrefix.size() + longestNumber(links.outer);
    if (links.inner) {
        url += links.middle.size() + longestNumber(*links.inner);
        name += 1 + longestNumber(*links.inner);
    }
    // The list counts its items in int.
    return std::min<qint64>(listBytes / (bytesPerItem + 4 * (url + name)), std::numeric_limits<int>::max());
}

int addNumberedLinks(DownloadList& list, const NumberedLinks& links, const AddProgress& progress)
{
    const qint64 total = links.count();
    list.reserve(int(std::min<qint64>(total, std::numeric_limits<int>::max() - list.count())));
    NumberedLinkCursor cursor(links);
    int added = addForATurn(list, cursor);
    if (cursor.atEnd())
        return added;
    if (progress && !progress(cursor.taken(), total))
        return added;
    Wait wait(nullptr);
    QTimer nextPart;
    nextPart.setSingleShot(true);
    // The next turn is asked for only once progress has returned, so a turn never runs inside another.
    QObject::connect(&nextPart, &QTimer::timeout, [&] {
        added += addForATurn(list, cursor);
        if (cursor.atEnd() || (progress && !progress(cursor.taken(), total)))
            wait.finish();
        else
            nextPart.start(0);
    });
    nextPart.start(0);
    wait.exec();
    return added;
}

}  // namespace quorvex
