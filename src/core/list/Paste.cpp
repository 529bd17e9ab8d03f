#include "core/list/Paste.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

namespace quorvex {

int pasteUrl(DownloadList& list, const QString& text)
{
    const QString url = trimBlanks(text);
    if (!url.contains(QLatin1String("://")))
        return 0;
    const QString name = QStringLiteral("粘贴网址");
    return list.add(url + name, name, url, urlFileType(url));
}

}  // namespace quorvex
