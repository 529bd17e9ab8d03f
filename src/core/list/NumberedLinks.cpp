#include "core/list/NumberedLinks.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <algorithm>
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
    QString type = urlFileType(prefix + QLatin1Char('1') + suffix);
    if (type.isEmpty())
        type = fallbackType;
    const qint64 outerStep = std::max<qint64>(outer.step, 1);
    for (qint64 a = outer.first; a <= outer.last; a += outerStep) {
        const QString sa = outer.text(a);
        auto add = [&](const QString& numbers, const QString& name) {
            NewItem link;
            link.url = prefix + numbers + suffix;
            link.linkName = namePrefix + name;
            link.key = link.url + link.linkName;
            link.fileType = type;
            take(link);
        };
        if (!inner) {
            add(sa, sa);
            continue;
        }
        const qint64 innerStep = std::max<qint64>(inner->step, 1);
        for (qint64 b = inner->first; b <= inner->last; b += innerStep) {
            const QString sb = inner->text(b);
            add(sa + middle + sb, sa + QLatin1Char('-') + sb);
        }
    }
}

int addNumberedLinks(DownloadList& list, const NumberedLinks& links)
{
    std::vector<NewItem> items;
    items.reserve(size_t(links.count()));
    links.forEach([&](const NewItem& link) { items.push_back(link); });
    return list.addMany(items);
}

}  // namespace quorvex
