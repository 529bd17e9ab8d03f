/*
 * Sets or clears check marks by comparing one column of each item with a typed text, and
 * translates between columns and the option names the dialog keeps. checkByCondition first builds
 * a single matching function for the chosen column, then lets editItems run it over the list, so
 * the observer gets at most one report.
 */
#include "core/list/CheckCondition.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <QSet>

namespace quorvex {

namespace {
// The result refers into the item, so it must be used while the item is unchanged. State is
// returned after the switch, which gives every path a value.
const QString& fieldText(const DownloadItem& item, CheckField field)
{
    switch (field) {
    case CheckField::LinkName:
        return item.linkName;
    case CheckField::Url:
        return item.url();
    case CheckField::FileType:
        return item.fileType();
    case CheckField::Size:
        return item.size();
    case CheckField::State:
        break;
    }
    return item.state();
}

// The name is built from the enum's number, Url giving "Option2", so renumbering CheckField would
// change what kept options mean.
QString optionName(CheckField field)
{
    return QStringLiteral("Option%1").arg(int(field));
}
}  // namespace

std::optional<KeptCondition> checkByCondition(DownloadList& list, const CheckCondition& condition, bool on)
{
    if (list.count() == 0)
        return std::nullopt;
    const CheckField field = condition.field;
    std::function<bool(const QString&)> matches;
    if (field == CheckField::LinkName || field == CheckField::Url) {
        // A string contains the empty text, so without this exit an empty rule would match every
        // item.
        if (condition.text.isEmpty())
            return KeptCondition{};
        matches = [&condition](const QString& s) { return s.contains(condition.text, Qt::CaseInsensitive); };
    } else {
        // Only the typed text is trimmed: "zip " finds "ZIP", but a column holding " zip" does not
        // match.
        const QString wanted = trimBlanks(condition.text).toLower();
        if (wanted.isEmpty())
            matches = [](const QString& s) { return trimBlanks(s).isEmpty(); };
        else
            matches = [wanted](const QString& s) { return s.toLower() == wanted; };
    }
    list.editItems(ListObserver::Check, [&](DownloadItem& item) {
        // Items already in the wanted state count as unedited, which keeps the reported range
        // small.
        if (item.checked == on || !matches(fieldText(item, field)))
            return false;
        item.checked = on;
        return true;
    });
    return KeptCondition{optionName(field), condition.text};
}

std::optional<CheckField> fieldOfOption(const QString& option)
{
    // Comparing with generated names keeps this the exact inverse of optionName, case included.
    for (CheckField f :
         {CheckField::LinkName, CheckField::Url, CheckField::FileType, CheckField::Size, CheckField::State}) {
        if (option == optionName(f))
            return f;
    }
    return std::nullopt;
}

QStringList distinctFileTypes(const DownloadList& list)
{
    QStringList types;
    QSet<QString> seen;
    for (int i = 1; i <= list.count(); ++i) {
        const QString& type = list.item(i).fileType();
        if (type.isEmpty())
            continue;
        // The lowered form serves only for comparing; the list receives the type as written.
        const QString lower = type.toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        types << type;
    }
    return types;
}

}  // namespace quorvex
