#include "core/download/Targets.h"

#include "core/download/Paths.h"

#include <QStringList>
#include <QUrl>

namespace quorvex {

bool isWebPageExtension(const QString& extension)
{
    static const QStringList pages{".htm", ".html", ".xml", ".asp", ".xbm", ".php", ".shtm", ".shtml", ".php3", ".jsp"};
    return pages.contains(extension, Qt::CaseInsensitive);
}

QString targetExtension(const QString& fileType)
{
    if (fileType.trimmed().isEmpty())
        return QStringLiteral(".htm");
    QString extension = fileType.startsWith(QLatin1Char('.')) ? fileType : QLatin1Char('.') + fileType;
    extension.remove(QLatin1Char('/'));
    extension.remove(QChar(0));
    return extension;
}

QString targetName(NameSource source, const QString& url, const QString& linkName)
{
    const QString name = cleanFileName(source == NameSource::FileName ? getFileTitle(url) : linkName);
    return name.trimmed().isEmpty() ? QStringLiteral("无标题") : name;
}

QString treeFolder(const QString& saveFolder, const QString& url)
{
    const qsizetype scheme = url.lastIndexOf(QLatin1String("://"));
    if (scheme < 0)
        return saveFolder;
    QString rest = url.mid(scheme + 3);
    const qsizetype lastSlash = rest.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return saveFolder;
    rest.truncate(lastSlash + 1);

    QStringList levels = rest.split(QLatin1Char('/'));
    levels.removeIf([](const QString& level) {
        const QString decoded = QUrl::fromPercentEncoding(level.toUtf8());
        return decoded == QLatin1String(".") || decoded == QLatin1String("..");
    });
    return saveFolder + levels.join(QLatin1Char('/'));
}

QString numberedPath(const QString& folder, const QString& name, int n, const QString& extension)
{
    return folder + name + QLatin1Char('[') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QLatin1Char(']') +
           extension;
}

}  // namespace quorvex
