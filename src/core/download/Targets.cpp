#include "core/download/Targets.h"

#include "core/download/Paths.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

namespace quorvex {

namespace {
// A backslash separates as a slash does: it did where these addresses come from.
QString withSlashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// folder + name + tail, the name cut so that the file name fits the file system; a cut name does
// not end with a dot.
QString fitted(const QString& folder, const QString& name, const QString& tail)
{
    constexpr qsizetype maxFileNameBytes = 255;
    QString cut = cutToBytes(name, maxFileNameBytes - QFile::encodeName(tail).size());
    if (cut.size() < name.size()) {
        while (cut.endsWith(QLatin1Char('.')))
            cut.chop(1);
    }
    return folder + cut + tail;
}
}  // namespace

bool isWebPageExtension(const QString& extension)
{
    static const QStringList pages{".htm", ".html", ".xml", ".asp", ".xbm", ".php", ".shtm", ".shtml", ".php3", ".jsp"};
    return pages.contains(extension, Qt::CaseInsensitive);
}

QString targetExtension(const QString& fileType)
{
    // A type so long that it leaves no room for the name and a number in 255 bytes is cut.
    constexpr qsizetype maxTypeBytes = 127;
    const QString type = cutToBytes(cleanFileName(fileType), maxTypeBytes);
    return type.trimmed().isEmpty() ? QStringLiteral(".htm") : QLatin1Char('.') + type;
}

QString targetName(NameSource source, const QString& url, const QString& linkName)
{
    const QString name = cleanFileName(source == NameSource::FileName ? getFileTitle(withSlashes(url)) : linkName);
    return name.trimmed().isEmpty() ? QStringLiteral("无标题") : name;
}

QString treeFolder(const QString& saveFolder, const QString& url)
{
    const qsizetype scheme = url.lastIndexOf(QLatin1String("://"));
    if (scheme < 0)
        return saveFolder;
    QString rest = withSlashes(url.mid(scheme + 3));
    const qsizetype lastSlash = rest.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return saveFolder;
    rest.truncate(lastSlash + 1);
    // Control characters leave no trace, as in a file name: a NUL would cut the path short.
    rest.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });

    QStringList levels = rest.split(QLatin1Char('/'));
    levels.removeIf([](const QString& level) {
        const QString decoded = QUrl::fromPercentEncoding(level.toUtf8());
        return decoded == QLatin1String(".") || decoded == QLatin1String("..");
    });
    return saveFolder + levels.join(QLatin1Char('/'));
}

QString targetPath(const QString& folder, const QString& name, const QString& extension)
{
    return fitted(folder, name, extension);
}

QString numberedPath(const QString& folder, const QString& name, int n, const QString& extension)
{
    return fitted(folder, name,
                  QLatin1Char('[') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QLatin1Char(']') +
                      extension);
}

}  // namespace quorvex
