#pragma once

#include "core/store/RunReports.h"

#include <QString>

#include <vector>

namespace quorvex {

class DownloadList;

// The items of a report that did not arrive (a skipped one did: its file was there).
std::vector<store::ReportItem> failedItems(const std::vector<store::ReportItem>& items);

// What checking a report's items in the list did.
struct ReportChecks {
    int checked = 0;  // found in the list by key, now the only checked items
    int missing = 0;  // no longer in the list
};
// Checks just those of the list's items that the given report items name, so that the next run
// fetches them alone; with none found the list's checks stay as they were.
ReportChecks checkReportItems(DownloadList& list, const std::vector<store::ReportItem>& items);

// The items as a links file that quorvexctl run --links and the window's paste read: a line each of
// address, link name and file type (from the list where the item still is), tab apart. A tab or
// line break inside a name, which would break its line, becomes a space.
QString reportLinkList(const std::vector<store::ReportItem>& items, const DownloadList& list);

}  // namespace quorvex
