/*
 * Takes file and folder names apart, makes them fit to save under, and looks them up or creates
 * them on disk. In name cleaning the unwanted characters go first, then the dots at the ends, and
 * the cut to a byte limit follows, measured in the encoding the file system is given, as one
 * character may take several bytes. No state is kept between calls; openTreeFolder alone hands out
 * something the caller must release.
 */
#include "core/download/Paths.h"

#include "core/base/Characters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

QString getFileTitle(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1)
        return {};
    const QString title = path.mid(slash + 1);
    // Only the last dot counts: "/a/b.tar.gz" gives "b.tar", and "/a/.profile" gives the empty
    // text.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? title : title.left(dot);
}

QString getFileNameFromPath(const QString& path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.left(7).toLower() == QLatin1String("mailto:"))
        return {};
    const qsizetype scheme = s.indexOf(QLatin1String("://"), 0, Qt::CaseInsensitive);
    if (scheme >= 0)
        s = s.mid(scheme + 3);
    return s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
}

QString cutToBytes(const QString& name, qsizetype limit)
{
    if (QFile::encodeName(name).size() <= limit)
        return name;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        // A surrogate pair is measured and taken as one character; half of one could not be
        // encoded.
        const qsizetype width = (name[i].isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        const qsizetype size = QFile::encodeName(name.mid(i, width)).size();
        if (bytes + size > limit)
            break;
        bytes += size;
        i += width;
    }
    return name.left(i);
}

namespace {
// The name without the characters other systems forbid, invisible characters, and dots at either end.
QString strippedName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Invisible characters too: a line break or a tab in a saved name breaks every listing of it, a
    // right-to-left override shows "gpj.exe" as "exe.jpg", and a name of zero-width characters only
    // looks like none.
    QString s = withoutInvisibleCharacters(name);
    s.removeIf([](QChar c) { return forbidden.contains(c); });
    // Dots are trimmed after the removal above, which may bring one to an end: "?.a" becomes ".a"
    // and then "a".
    qsizetype begin = 0;
    while (begin < s.size() && s[begin] == QLatin1Char('.'))
        ++begin;
    qsizetype end = s.size();
    while (end > begin && s[end - 1] == QLatin1Char('.'))
        --end;
    return s.mid(begin, end - begin);
}

QString withoutTrailingDots(QString name)
{
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}
}  // namespace

QString cleanFileName(const QString& name)
{
    return cutToBytes(strippedName(name), 250);
}

QString cleanServerFileName(const QString& name)
{
    // A server names the file, never the folder it goes to.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString s = strippedName(name.mid(slash + 1));
    if (s.trimmed().isEmpty())
        return {};
    if (QFile::encodeName(s).size() <= maxServerNameBytes)
        return s;
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    // Without a dot this is 255, above the limit of 127, so the name takes the plain cut below.
    // With ".jpg" it is 4, and the stem may take 255 - 4 = 251 bytes.
    const qsizetype extensionBytes = dot > 0 ? QFile::encodeName(s.mid(dot)).size() : maxServerNameBytes;
    if (extensionBytes > maxServerExtensionBytes)
        return withoutTrailingDots(cutToBytes(s, maxServerNameBytes));
    // The cut may leave the stem ending in a dot, which would double the one that starts the
    // extension.
    return withoutTrailingDots(cutToBytes(s.left(dot), maxServerNameBytes - extensionBytes)) + s.mid(dot);
}

bool fileExists(const QString& path)
{
    QString p = path;
    if (p.left(8).toLower() == QLatin1String("file:///"))
        p = p.mid(7);  // keep the root "/"
    if (p.isEmpty())
        return false;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString pattern = p.mid(slash + 1);
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return QFileInfo(p).isFile();

    QString regex;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            regex += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            regex += QLatin1Char('.');
        else
            regex += QRegularExpression::escape(QString(c));
    }
    // Anchored, so that the pattern must match the whole name: "*.zip" does not find "a.zip.part".
    const QRegularExpression match(QRegularExpression::anchoredPattern(regex));
    // A "/" at position 0 needs its own case, since the text before it is empty and would not name
    // the root.
    const QDir dir(slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : p.left(slash)));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (match.match(name).hasMatch())
            return true;
    }
    return false;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString makeFolderTree(const QString& path)
{
    QDir().mkpath(path);
    // The result of mkpath is not needed: what counts is whether a folder stands there now,
    // whoever made it.
    return QFileInfo(path).isDir() ? path : QString();
}

int openTreeFolder(const QString& base, const QString& folder)
{
    if (!folder.startsWith(base)) {
        errno = EINVAL;
        return -1;
    }
    // A folder that only lets the user in and write, as a shared drop folder may, still serves.
#ifdef O_PATH
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int at = ::open(QFile::encodeName(base).constData(), flags);
    // Each turn trades the descriptor of one level for that of the next, so at most two are open.
    // If folder equals base there is no turn, and base's own descriptor is returned.
    for (const QStringView level : QStringView(folder).mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at < 0)
            return -1;
        if (level == QLatin1String(".") || level == QLatin1String("..")) {
            ::close(at);
            errno = EINVAL;
            return -1;
        }
        const QByteArray name = QFile::encodeName(level.toString());
        int next = -1;
        if (::mkdirat(at, name.constData(), 0777) == 0 || errno == EEXIST)
            next = ::openat(at, name.constData(), flags | O_NOFOLLOW);
        // close may change errno, so the reason of a failed level is put back for the caller; the
        // next turn or the final return then gives -1.
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

QString browseStartFolder(const QString& startPath)
{
    const QString root = QStringLiteral("/");
    QString folder = startPath.trimmed().isEmpty() ? root : startPath;
    // The search starts one before the last character, to pass over a closing "/": in "/a/b/" it
    // finds position 2 and keeps "/a/".
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'), folder.size() - 2);
    if (folder.size() > 1 && slash >= 0)
        folder.truncate(slash + 1);
    return QFileInfo(folder).isDir() ? folder : root;
}

}  // namespace quorvex
