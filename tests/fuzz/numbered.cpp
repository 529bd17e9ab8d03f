// The numbered-link generators: any ranges end, the cursor and the whole walk agree with the count,
// and a number typed into a box is a number in its range or nothing.
#include "Fuzz.h"
#include "core/list/DownloadList.h"
#include "core/list/NumberedLinks.h"

#include <cstring>

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
// Small ranges, so every input ends quickly whatever its numbers: the generators' own rules see
// every sign, step and width.
Counter counter(const std::uint8_t* b)
{
    qint32 first = 0;
    std::memcpy(&first, b, 4);
    Counter c;
    c.first = first;
    c.last = qint64(first) + qint8(b[4]);
    c.step = qint8(b[5]);
    c.pad = b[6] & 1;
    c.width = b[6] >> 1;
    return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 15)
        return 0;
    NumberedLinks links;
    links.outer = counter(data);
    if (data[7] & 1)
        links.inner = counter(data + 8);
    // "prefix \x01 middle \x01 suffix \x01 name prefix \x01 number text"
    const QStringList parts = text(data + 15, size - 15).split(QChar(1));
    links.prefix = parts.value(0);
    links.middle = parts.value(1);
    links.suffix = parts.value(2);
    links.namePrefix = parts.value(3);
    links.fallbackType = QStringLiteral("htm");

    const qint64 count = links.count();
    check(count >= 0 && count <= 256 * 256, "a count within what the ranges can make");
    qint64 walked = 0;
    DownloadList list;
    std::vector<NewItem> items;
    links.forEach([&](const NewItem& item) {
        ++walked;
        check(item.url.startsWith(links.prefix) && item.url.endsWith(links.suffix), "every link has its ends");
        items.push_back(item);
    });
    check(walked == count, "the walk makes as many links as counted");
    NumberedLinkCursor cursor(links);
    for (const NewItem& item : items) {
        check(!cursor.atEnd(), "the cursor goes as far as the walk");
        check(cursor.next().url == item.url, "the cursor makes the links of the walk in its order");
    }
    check(cursor.atEnd() && cursor.taken() == count, "the cursor ends with the count");
    list.addMany(items);
    check(list.count() <= count, "at most one item a link");
    check(listCapacity(links) >= 0, "a capacity is never negative");

    const std::optional<qint64> n = wholeNumber(parts.value(4), -1000, 1000);
    check(!n || (*n >= -1000 && *n <= 1000), "a number in its range");
    const QString step = correctedStep(parts.value(4));
    const std::optional<qint64> s = wholeNumber(step, 1, 2147483647);
    check(s.has_value(), "a corrected step is a usable step");
    return 0;
}
