#include "core/download/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvex {

QString getFileTitle(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1)
        return {};
    const QString title = path.mid(slash + 1);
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

QString cleanFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\n\r") + QChar(0);
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        if (!forbidden.contains(c))
            s += c;
    }
    qsizetype begin = 0;
    while (begin < s.size() && s[begin] == QLatin1Char('.'))
        ++begin;
    qsizetype end = s.size();
    while (end > begin && s[end - 1] == QLatin1Char('.'))
        --end;
    s = s.mid(begin, end - begin);

    // Cut whole characters until the encoded name fits; a character is never split.
    constexpr qsizetype limit = 250;
    if (QFile::encodeName(s).size() <= limit)
        return s;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype width = (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
        const qsizetype size = QFile::encodeName(s.mid(i, width)).size();
        if (bytes + size > limit)
            break;
        bytes += size;
        i += width;
    }
    return s.left(i);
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
    const QRegularExpression match(QRegularExpression::anchoredPattern(regex));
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
    const QStringList parts = path.split(QLatin1Char('/'));
    QString current = parts.first();  // the root: empty for an absolute path
    for (qsizetype i = 1; i < parts.size(); ++i) {
        current += QLatin1Char('/') + cleanFileName(parts[i]);
        if (!QFileInfo(current).isDir())
            QDir().mkdir(current);
    }
    return QFileInfo(current).isDir() ? current : QString();
}

QString browseStartFolder(const QString& startPath)
{
    const QString root = QStringLiteral("/");
    QString folder = startPath.trimmed().isEmpty() ? root : startPath;
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'), folder.size() - 2);
    if (folder.size() > 1 && slash >= 0)
        folder.truncate(slash + 1);
    return QFileInfo(folder).isDir() ? folder : root;
}

}  // namespace quorvex
