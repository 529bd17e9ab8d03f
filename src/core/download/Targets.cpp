/*
 * Works out, as text, where a download is saved: name and extension come from the address, the
 * link name, the file type or the server's answer, and a folder goes in front. The parts are
 * joined without a separator, so a folder must end with a slash. Both path builders share one
 * helper that keeps the file name within the byte limit.
 */
#include "core/download/Targets.h"

#include "core/base/Characters.h"
#include "core/download/Paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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
    // The limit counts encoded bytes, not characters, and the tail is never cut: ".zip" leaves 251
    // bytes for the name.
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

bool urlNamesFile(const QString& url)
{
    const bool web = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web)
        return true;
    const QString address = withSlashes(url.mid(url.indexOf(QLatin1String("://")) + 3));
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    const qsizetype queryAt = address.indexOf(queryOrFragment);
    // Cut before the last slash is sought, as a query may hold slashes too; without a query,
    // queryAt is -1 and left() returns the whole address.
    const QString path = address.left(queryAt);
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString last = slash < 0 ? QString() : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty())
        return false;
    static const QRegularExpression script(QStringLiteral("\\.(php3?|aspx?|jsp|cgi|pl)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (script.match(last).hasMatch())
        return false;
    const bool query = queryAt >= 0 && address[queryAt] == QLatin1Char('?');
    // "a.zip?id=3" names a file, and so does "download" without a query.
    return !(query && !last.contains(QLatin1Char('.')));
}

std::optional<NameAndExtension> serverTargetName(const QString& serverName)
{
    const QString name = cleanServerFileName(serverName);
    if (name.isEmpty())
        return std::nullopt;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the start, as in ".profile", begins no extension. An extension that is too long
    // stays in the name, where it can be cut.
    if (dot <= 0 || QFile::encodeName(name.mid(dot)).size() > maxServerExtensionBytes)
        return NameAndExtension{name, {}};
    return NameAndExtension{name.left(dot), name.mid(dot)};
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
    // Keeping the last slash gives split() an empty last level, so the joined path ends with a
    // slash again: "h/../c/" becomes "h/c/".
    rest.truncate(lastSlash + 1);
    // Invisible characters leave no trace, as in a file name: a NUL would cut the path short.
    rest = withoutInvisibleCharacters(rest);

    QStringList levels = rest.split(QLatin1Char('/'));
    levels.removeIf([](const QString& level) {
        // Decoding serves the test alone; a level that stays is kept as written. Invisible
        // characters had to go first, or one inside ".." would hide it here.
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
    // The number belongs to the tail, so cutting a long name cannot remove it: 7 gives "[007]",
    // 1000 gives "[1000]".
    return fitted(folder, name,
                  QLatin1Char('[') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QLatin1Char(']') +
                      extension);
}

QString targetFolderKey(const QString& folder)
{
    return QDir::cleanPath(folder);
}

QStringList targetFamilies(const QString& name, const QString& extension)
{
    // Three digits at least, as numberedPath writes them: "a[01]" has one family, and
    // "a[001][002]" loses only its last number.
    static const QRegularExpression numbered(QStringLiteral("\\[\\d{3,}\\]$"));
    QStringList families{name + extension};
    QString unnumbered = name;
    if (unnumbered.remove(numbered).size() != name.size())
        families << unnumbered + extension;
    return families;
}

}  // namespace quorvex
