/*
 * Reads, checks and rewrites addresses as plain text, with no state kept between calls. Links take
 * the longest path: resolveLinkUrl() cuts an absolute address out of its surroundings or resolves
 * a relative one against the page, and passes a script call to extractScriptCallUrl(), which hands
 * the call's first argument back to it. The other functions stand alone and judge or clean one
 * address each.
 */
#include "core/probe/UrlRoutines.h"

#include "core/base/Characters.h"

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
    // Without a slash there is only a host, whose ".com" must not pass for a file type.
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
    // A longer extension is dropped whole, not cut: "config" is kept, "torrent" with its seven
    // letters gives an empty type.
    return type.size() <= 6 ? type : QString();
}

bool isWebAddress(const QString& text, bool ftpToo)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Blanks and control characters are looked for in the text as given, not in what QUrl made of
    // it.
    return url.isValid() && !url.host().isEmpty() && !hasControlCharacter(text) && !text.contains(u' ') &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            (ftpToo && scheme == QLatin1String("ftp")));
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

// Works on whole code points, so a zero-width space U+200B becomes "%E2%80%8B". A "%" is printable
// and stays, so a second pass changes nothing.
QString withInvisibleEncoded(const QString& url)
{
    const auto encoded = [](char32_t c) { return c != u'\t' && c != u'\n' && c != u'\r' && isInvisibleCharacter(c); };
    // Most addresses hold none: they are shared, not copied.
    qsizetype i = 0;
    while (i < url.size()) {
        const char16_t unit = url[i].unicode();
        if (unit > 0x20 && unit < 0x7f) {  // printable ASCII, at the cost of one comparison
            ++i;
            continue;
        }
        const CodePoint c = codePointAt(url, i);
        if (encoded(c.value))
            break;
        i += c.width;
    }
    if (i == url.size())
        return url;
    // Everything before i has been checked already and is taken over as it is.
    QString out = url.left(i);
    while (i < url.size()) {
        const CodePoint c = codePointAt(url, i);
        const QStringView character = QStringView(url).mid(i, c.width);
        if (encoded(c.value))
            out += QString::fromLatin1(character.toUtf8().toPercentEncoding());
        else
            out += character;
        i += c.width;
    }
    return out;
}

namespace {
bool isSchemeLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The directory of an address: up to and including its last "/". A bare site address is its
// host's root directory.
QString directoryOf(const QString& address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme >= 0 && address.indexOf(QLatin1Char('/'), scheme + 3) < 0)
        return address + QLatin1Char('/');
    if (address.endsWith(QLatin1Char('/')))
        return address;
    return address.left(address.lastIndexOf(QLatin1Char('/')) + 1);
}
}  // namespace

QString resolveLinkUrl(const QString& link, const QString& base)
{
    const QString& l = link;
    QString r;
    const qsizetype last = l.lastIndexOf(QLatin1String("://"));
    if (last >= 5) {
        // An address after other text, as in an argument of a script call: cut it out from its scheme.
        if (l.left(last).contains(QLatin1String("://"))) {
            // Two addresses in one link, such as a redirect with its target in the query, stay
            // together.
            r = l;
        } else if (containsAny(l, {"mmst://", "http://", "rtsp://"})) {
            r = l.mid(last - 4);
        } else if (containsAny(l, {"mms://", "ftp://", "pnm://"})) {
            r = l.mid(last - 3);
        } else {
            qsizetype start = last;
            while (start > 0 && isSchemeLetter(l[start - 1]))
                --start;
            // With no scheme letter before "://" the cut goes back four characters, which last >=
            // 5 keeps in range.
            r = l.mid(start < last ? start : last - 4);
        }
    } else if (last >= 0) {
        r = l;
    } else {
        if (l.left(7).compare(QLatin1String("mailto:"), Qt::CaseInsensitive) == 0)
            return l;
        // The query is cut off first, as a "/" inside it would be taken for the end of the
        // directory. With no "?" the index is -1, and left(-1) returns the whole base.
        const QString d = directoryOf(base.left(base.indexOf(QLatin1Char('?'))));
        if (l.left(11).compare(QLatin1String("javascript:"), Qt::CaseInsensitive) == 0)
            return extractScriptCallUrl(l, d);
        // As RFC 3986 resolves a reference, but for the list's old reading of a leading "../": it
        // climbs one directory, and a further "../" stays as written.
        const QUrl b(base);
        if (l.startsWith(QLatin1String("../")))
            r = b.resolved(QUrl(QStringLiteral(".."))).toString() + l.mid(3);
        else
            r = b.resolved(QUrl(l)).toString();
    }
    // These removals act on the whole text, not just its ends. Quotes and spaces go first, so that
    // ") ;" has become ");" by the last step.
    r.remove(QLatin1Char('\''));
    r.remove(QLatin1Char('"'));
    r.remove(QLatin1Char(' '));
    r.remove(QLatin1String(");"));
    return r;
}

QString extractScriptCallUrl(const QString& link, const QString& directory)
{
    const QString d =
        directory.endsWith(QLatin1Char('/')) ? directory : directory.left(directory.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype open = link.indexOf(QLatin1Char('('));
    if (open < 0)
        return link;
    const qsizetype close = link.indexOf(QLatin1Char(')'), open + 1);
    // Covers both "()" and an unclosed call, where close is -1.
    if (close <= open + 1)
        return link;
    QString argument = link.mid(open + 1, close - open - 1);
    const qsizetype comma = argument.indexOf(QLatin1Char(','));
    if (comma >= 0)
        argument.truncate(comma);
    argument.remove(QLatin1Char('"'));
    argument.remove(QLatin1Char('\''));
    // "javascript:play('v.mp3',1)" arrives here as "v.mp3". The two functions can call each other
    // again for a nested call, but the argument is shorter than its link each time, so this ends.
    return resolveLinkUrl(argument, d);
}

QUrl browsableUrl(const QString& url)
{
    // Tolerant parsing, unlike isWebAddress(): blanks around the address are trimmed and small
    // slips in it are corrected.
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = u.scheme().toLower();
    const bool web =
        scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
    return web && u.isValid() && !u.host().isEmpty() ? u : QUrl();
}

}  // namespace quorvex
