#pragma once

#include "core/store/RunReports.h"

namespace quorvex::test {

// One item's row of a run's report, as a run's end writes it: its address a signed one named after
// it, its reason the cause's label.
inline store::ReportItem reportItem(const QString& name, const QString& state, Cause cause, const QDateTime& ended)
{
    store::ReportItem item;
    item.linkName = name;
    item.url = QStringLiteral("https://cdn.example/") + name + QStringLiteral(".iso?sign=x");
    item.key = item.url + name;
    item.state = state;
    item.cause = cause;
    item.causeText = cause == Cause::None ? QString() : causeLabel(cause);
    item.ended = ended;
    return item;
}

}  // namespace quorvex::test
