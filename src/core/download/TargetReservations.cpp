#include "core/download/TargetReservations.h"

#include <QCoreApplication>
#include <QTimer>

namespace quorvex {

namespace {
// Each from the event loop, in the order the items came.
void wake(std::vector<TargetOrder::Then> retries)
{
    for (TargetOrder::Then& retry : retries)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(retry));
}
}  // namespace

void TargetReservations::describe(int item, const QStringList& families)
{
    wake(order_.describe(item, families));
}

bool TargetReservations::mayClaim(int item, std::function<void()> retry)
{
    const int before = order_.blocker(item);
    if (before == 0)
        return true;
    order_.waitFor(before, std::move(retry));
    return false;
}

void TargetReservations::leave(int item)
{
    wake(order_.leave(item));
}

}  // namespace quorvex
