#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorvex {

class DownloadList;
struct NewItem;

// A number typed into a generator's box: the text read as a number and rounded to the nearest whole
// one (a half to the even neighbour); nullopt when it is no number or the result lies outside
// min..max.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max);

// Generator one's step box after a change: a text that is not a whole number from 1 to the largest
// 32-bit one becomes "1", so a step can neither stand still, run backwards nor wrap.
QString correctedStep(const QString& text);

// Clipboard text that may stand for the URL prefix: it holds "://" and is short enough to be an
// address, not a copied page.
bool usableAsUrlPrefix(const QString& clipboardText);

// One counter of a generator: first, first + step, ... up to and including last, counted in 64 bits.
struct Counter {
    qint64 first = 1;
    qint64 last = 0;
    qint64 step = 1;  // below 1 counts as 1
    bool pad = false;
    int width = 0;  // with pad, numbers get leading zeros up to this many characters

    qint64 size() const;
    QString text(qint64 number) const;
};

// The links of a generator: prefix, a number, middle, a second number, suffix. Link names are the
// name prefix and the numbers joined by "-". Every link has the file type of prefix + "1" + suffix,
// or fallbackType when that has none.
struct NumberedLinks {
    QString prefix;
    Counter outer;
    QString middle;
    std::optional<Counter> inner;
    QString suffix;
    QString namePrefix;
    QString fallbackType;

    // How many links the ranges make.
    qint64 count() const;
    // Each link in counting order: all inner numbers for the first outer number, then the next.
    void forEach(const std::function<void(const NewItem&)>& take) const;
};

// The links of a range one after the other, so a range can be taken a part at a time.
class NumberedLinkCursor {
public:
    explicit NumberedLinkCursor(const NumberedLinks& links);
    bool atEnd() const { return taken_ == total_; }
    qint64 taken() const { return taken_; }
    NewItem next();

private:
    const NumberedLinks& links_;
    QString type_;
    qint64 total_;
    qint64 taken_ = 0;
    qint64 a_;
    qint64 b_;
    QString sa_;
};

// How many items like the links the list may hold in all. The list may take 2 GiB; an item costs
// about 360 bytes (its slot, its key in the hash, its row in the view, the heads of its texts) and
// 4 bytes for each character of its URL and its name, which its key holds once more. 2,000,000
// links of generator one's defaults measured 0.94 GiB; the limit for them is about 4.4 million.
qint64 listCapacity(const NumberedLinks& links);

// Hears how far an addition is (links gone through, all links); false stops it there.
using AddProgress = std::function<bool(qint64 done, qint64 total)>;

// Appends the links; those whose key is in the list already are skipped. A range that takes longer
// than a moment goes in a part per turn of the event loop, so the window stays live meanwhile;
// progress hears after each turn. Returns how many were added.
int addNumberedLinks(DownloadList& list, const NumberedLinks& links, const AddProgress& progress = {});

}  // namespace quorvex
