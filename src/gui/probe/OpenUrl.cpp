/*
 * Hands an address to the desktop only if browsableUrl returns a non-empty URL for it.
 */
#include "gui/probe/OpenUrl.h"

#include "core/probe/UrlRoutines.h"

#include <QDesktopServices>

namespace quorvex {

bool openUrlInBrowser(const QString& url)
{
    const QUrl address = browsableUrl(url);
    return !address.isEmpty() && QDesktopServices::openUrl(address);
}

}  // namespace quorvex
