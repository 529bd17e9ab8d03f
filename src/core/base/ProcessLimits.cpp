/*
 * Lifts the process's soft limit on open descriptors to the hard limit and, where that is infinite
 * and refused, to the kernel's own ceiling. A failure leaves the old limit in force and is not
 * reported.
 */
#include "core/base/ProcessLimits.h"

#include <QFile>

#include <sys/resource.h>

namespace quorvex {

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0 || limit.rlim_max != RLIM_INFINITY)
        return;
    // No hard limit: Linux still gives a process no more than nr_open.
    QFile most(QStringLiteral("/proc/sys/fs/nr_open"));
    bool ok = false;
    // ok stays false when the file cannot be opened or holds no number, and the limit is then left
    // alone.
    const qulonglong nrOpen = most.open(QIODevice::ReadOnly) ? most.read(32).trimmed().toULongLong(&ok) : 0;
    if (ok && nrOpen > limit.rlim_cur) {
        raised.rlim_cur = rlim_t(nrOpen);
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
}

}  // namespace quorvex
