#include "core/list/Paste.h"

#include "core/base/Characters.h"
#include "core/download/Paths.h"
#include "core/list/DownloadList.h"
#include "core/list/WrappedLinks.h"
#include "core/probe/UrlRoutines.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace quorvex {

int pasteUrl(DownloadList& list, const QString& text, QString* refusal)
{
    const IncomingAddress incoming = unwrapAddress(text);
    if (refusal)
        *refusal = incoming.refusal;
    if (incoming.refused())
        return 0;
    const QString url = withInvisibleEncoded(trimBlanks(incoming.url));
    if (!url.contains(QLatin1String("://")))
        return 0;
    const QString name = QStringLiteral("粘贴网址");
    return list.add(url + name, name, url, urlFileType(url));
}

NewItem linkFor(const QString& text, const QString& name, const QString& type)
{
    NewItem link;
    const QString url = withInvisibleEncoded(text);
    link.url = url;
    link.linkName = name;
    if (link.linkName.isEmpty()) {
        // The run adds the type's extension to the name, so the name goes without one.
        const qsizetype scheme = url.indexOf(QLatin1String("://"));
        link.linkName = getFileTitle(url.mid(scheme < 0 ? 0 : scheme + 3).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    if (link.linkName.isEmpty())
        link.linkName = QUrl(url).host();
    link.fileType = type.isEmpty() ? urlFileType(url) : type;
    link.key = link.url + link.linkName;
    return link;
}

namespace {
// Where an address in running text ends: white space of any kind (the ideographic space, a
// no-break space), a control or invisible character, a quote, a backquote or an angle bracket, and
// any punctuation or symbol beyond ASCII: the full-width "：，。；！？、" and brackets of Chinese text,
// "…", an emoji.
bool endsAddress(char32_t c)
{
    if (c < 0x80)
        return c <= 0x20 || c == 0x7f || QStringView(u"<>\"'`").contains(QChar(c));
    if (isInvisibleCharacter(c) || QChar::isSpace(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}
}  // namespace

QStringList copiedAddresses(const QString& text)
{
    constexpr qsizetype maxText = 64 * 1024;
    if (text.size() > maxText || text.toUtf8().size() > maxText)
        return {};
    // A scheme starts where no other scheme's letters come before it; Chinese text may run right up to it.
    static const QRegularExpression scheme(QStringLiteral("(?<![a-z0-9+.-])(?:https?|ftp|thunder|flashget|qqdl)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QSet<QString> seen;
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch match = scheme.match(text, at);
        if (!match.hasMatch())
            break;
        qsizetype end = match.capturedEnd();
        while (end < text.size()) {
            const CodePoint c = codePointAt(text, end);
            if (endsAddress(c.value))
                break;
            end += c.width;
        }
        at = end;
        QString url = text.mid(match.capturedStart(), end - match.capturedStart());
        // Marks that end the sentence around an address, and a bracket the address did not open.
        while (!url.isEmpty()) {
            const QChar last = url.back();
            if (QStringLiteral(".,;:!?").contains(last) || (last == u')' && !url.contains(u'(')) ||
                (last == u']' && !url.contains(u'[')))
                url.chop(1);
            else
                break;
        }
        if (!url.endsWith(QLatin1String("://")) && !seen.contains(url)) {
            seen.insert(url);
            out << url;
        }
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
    for (const QString& address : addresses) {
        // A wrapper that holds no address of its own is passed over: the watch interrupts no one.
        const IncomingAddress incoming = unwrapAddress(address);
        if (!incoming.refused() && !held.contains(incoming.url) && pasteUrl(list, incoming.url) != 0) {
            held.insert(incoming.url);
            ++added;
        }
    }
    return added;
}

}  // namespace quorvex
