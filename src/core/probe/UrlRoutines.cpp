#include "core/probe/UrlRoutines.h"

namespace quorvex {

QString urlFileType(const QString& url)
{
    QString s = url;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype start = scheme + 3;
        const qsizetype inner = url.indexOf(QLatin1String("://"), start);
        s = inner > start ? url.mid(start, inner - start) : url.mid(start);
    }
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    s = s.mid(slash + 1);

    static const QString stops = QStringLiteral("#\b\t\n\r:*<>|\"'=?");
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (stops.contains(s[i])) {
            s.truncate(i);
            break;
        }
    }
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString type = trimBlanks(s.mid(dot + 1));
    return type.size() <= 6 ? type : QString();
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace quorvex
