#include "core/list/Paste.h"

#include "core/list/DownloadList.h"
#include "core/probe/UrlRoutines.h"

#include <QRegularExpression>
#include <QSet>

namespace quorvex {

int pasteUrl(DownloadList& list, const QString& text)
{
    const QString url = trimBlanks(text);
    if (!url.contains(QLatin1String("://")))
        return 0;
    const QString name = QStringLiteral("粘贴网址");
    return list.add(url + name, name, url, urlFileType(url));
}

QStringList copiedAddresses(const QString& text)
{
    constexpr qsizetype maxText = 64 * 1024;
    if (text.size() > maxText || text.toUtf8().size() > maxText)
        return {};
    // A scheme starts where no other scheme's letters come before it; Chinese text may run right up to it.
    static const QRegularExpression address(
        QStringLiteral("(?<![a-z0-9+.-])(?:https?|ftp)://[^\\s<>\"'`，。；！？、（）【】《》「」“”‘’]+"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QRegularExpressionMatch& match : address.globalMatch(text)) {
        QString url = match.captured();
        // Marks that end the sentence around an address, and a bracket the address did not open.
        while (!url.isEmpty()) {
            const QChar last = url.back();
            if (QStringLiteral(".,;:!?").contains(last) || (last == u')' && !url.contains(u'(')) ||
                (last == u']' && !url.contains(u'[')))
                url.chop(1);
            else
                break;
        }
        if (!url.endsWith(QLatin1String("://")) && !out.contains(url))
            out << url;
    }
    return out;
}

int addCopiedAddresses(DownloadList& list, const QString& text)
{
    const QStringList addresses = copiedAddresses(text);
    if (addresses.isEmpty())
        return 0;
    QSet<QString> held;
    for (int i = 1; i <= list.count(); ++i)
        held.insert(list.item(i).url());
    int added = 0;
    for (const QString& url : addresses) {
        if (!held.contains(url) && pasteUrl(list, url) != 0)
            ++added;
    }
    return added;
}

}  // namespace quorvex
