#pragma once

#include "core/base/Failure.h"
#include "core/store/RunReports.h"

#include <QJsonObject>

#include <optional>
#include <vector>

namespace quorvex {

// A run as scripts read it: its number, times, counts, how many ended for each cause and, when
// given, its items with the digest of each placed file. Times are ISO 8601 with the offset of the
// local time, numbers are numbers, unknowns are null.
QJsonObject reportJson(const store::ReportRun& run, const std::vector<store::CauseCount>& causes = {},
                       const std::vector<store::ReportItem>* items = nullptr);

// The run's report written for a program to read, as reportJson makes it, in a file of the user's
// own runtime folder, readable by the user alone; the next run's replaces it. Its path, or why not.
struct ReportFile {
    QString path;
    std::optional<Failure> failure;
};
ReportFile writeReportFile(const QJsonObject& report);

}  // namespace quorvex
