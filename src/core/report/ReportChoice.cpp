/*
 * Takes a stored report's rows further: picks those that did not download, checks their
 * counterparts in the live list, or writes them out as tab-separated text. Rows and list items are
 * matched by key alone.
 */
#include "core/report/ReportChoice.h"

#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"

namespace quorvex {

namespace {
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}
}  // namespace

std::vector<store::ReportItem> failedItems(const std::vector<store::ReportItem>& items)
{
    std::vector<store::ReportItem> failed;
    for (const store::ReportItem& item : items) {
        if (item.state != itemtexts::stateDownloaded)
            failed.push_back(item);
    }
    return failed;
}

ReportChecks checkReportItems(DownloadList& list, const std::vector<store::ReportItem>& items)
{
    std::vector<int> found;
    ReportChecks checks;
    for (const store::ReportItem& item : items) {
        // indexOf gives 0 for a key the list no longer has, so any other value is a usable
        // position.
        if (const int i = list.indexOf(item.key))
            found.push_back(i);
        else
            ++checks.missing;
    }
    // Leaving before setAllChecks is what preserves the present checks when nothing matched.
    if (found.empty())
        return checks;
    list.setAllChecks(false);
    for (const int i : found)
        list.setChecked(i, true);
    checks.checked = int(found.size());
    return checks;
}

QString reportLinkList(const std::vector<store::ReportItem>& items, const DownloadList& list)
{
    QString text;
    for (const store::ReportItem& item : items) {
        // A row gone from the list still gets its line, with an empty third field.
        const int i = list.indexOf(item.key);
        text += oneLine(item.url) + u'\t' + oneLine(item.linkName) + u'\t' +
                (i ? oneLine(list.item(i).fileType()) : QString()) + u'\n';
    }
    return text;
}

}  // namespace quorvex
