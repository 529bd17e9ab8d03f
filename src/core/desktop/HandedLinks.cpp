/*
 * Checks links handed over by another program, turns them into list items, and stores the request
 * headers that came with them. Items and header rows both get their key from linkFor, which is
 * what ties a stored row to its item. Keeping headers reads the rows already stored, merges the
 * new values into them and writes only those that differ.
 */
#include "core/desktop/HandedLinks.h"

#include "core/base/Characters.h"
#include "core/list/Paste.h"
#include "core/probe/UrlRoutines.h"
#include "core/store/Database.h"

#include <QHash>
#include <QUrl>

namespace quorvex::desktop {

namespace {
// An HTTP field name: one or more token characters.
bool isToken(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        QStringView(u"!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

// Returns the first problem found. Sizes are counted in UTF-8 bytes, not characters: a name of 400
// Chinese characters at three bytes each is 1200 bytes and goes over the 1024 allowed.
std::optional<QString> linkProblem(const HandedLink& link)
{
    if (link.url.toUtf8().size() > linkBounds::address)
        return QStringLiteral("网址超过 8 KiB address over 8 KiB");
    if (!isWebAddress(link.url, true))
        return QStringLiteral("不是 http、https 或 ftp 网址 not an http, https or ftp address");
    if (link.name.toUtf8().size() > linkBounds::name)
        return QStringLiteral("名称超过 1 KiB name over 1 KiB");
    if (hasControlCharacter(link.name))
        return QStringLiteral("名称含控制字符 the name holds a control character");
    if (link.referrer.toUtf8().size() > linkBounds::address)
        return QStringLiteral("来源网址超过 8 KiB referrer over 8 KiB");
    if (!link.referrer.isEmpty() && !isWebAddress(link.referrer, false))
        return QStringLiteral("来源不是 http 或 https 网址 the referrer is not an http or https address");
    // Checked before the loop, so at most 32 headers are ever walked.
    if (link.headers.size() > linkBounds::headerCount)
        return QStringLiteral("请求头超过 32 个 more than 32 headers");
    qsizetype bytes = 0;
    for (const auto& [name, value] : link.headers) {
        if (!isToken(name))
            return QStringLiteral("请求头名称无效 not a header name");
        if (hasControlCharacter(value))
            return QStringLiteral("请求头含控制字符 a header holds a control character: ") + name;
        // Counts names and values alone, without the ": " that joins them into a line later.
        bytes += name.toUtf8().size() + value.toUtf8().size();
    }
    if (bytes > linkBounds::headers)
        return QStringLiteral("请求头超过 24 KiB headers over 24 KiB");
    // Each is kept and sent as a header line of the item's own: held to that line's rules.
    for (const auto& [name, value] : link.headers) {
        if (QString why; !store::isHeaderLine(name + QStringLiteral(": ") + value, &why))
            return why;
    }
    return std::nullopt;
}

std::vector<NewItem> itemsFor(const std::vector<HandedLink>& links)
{
    std::vector<NewItem> items;
    items.reserve(links.size());
    for (const HandedLink& link : links)
        items.push_back(linkFor(link.url, link.name));
    return items;
}

int addHandedLinks(DownloadList& list, const std::vector<HandedLink>& links)
{
    return list.addMany(itemsFor(links), true);
}

std::vector<store::ItemExtras> extrasFor(const std::vector<HandedLink>& links)
{
    std::vector<store::ItemExtras> rows;
    for (const HandedLink& link : links) {
        // Such a link yields no row, so headers stored earlier for the same item are left as they
        // are.
        if (!hasOwnHeaders(link))
            continue;
        // Built by the same call as in itemsFor, so the row's key equals the key of the item in
        // the list.
        const NewItem item = linkFor(link.url, link.name);
        store::ItemExtras row;
        row.key = item.key;
        row.url = item.url;
        row.linkName = item.linkName;
        row.fileType = item.fileType;
        row.referrer = link.referrer;
        for (const auto& [name, value] : link.headers) {
            // User-Agent and Referer go to fields of their own, whatever their case, and never
            // into the header lines. The link's own referrer wins over a Referer header, and among
            // several Referer headers the first non-empty one counts. Of several User-Agent
            // headers the last one stays.
            if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
                row.userAgent = value;
            else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0 && row.referrer.isEmpty())
                row.referrer = value;
            else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) != 0)
                row.headers.append(name + QStringLiteral(": ") + value);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool keepHandedHeaders(store::Database& db, const std::vector<HandedLink>& links, QString* why)
{
    std::vector<store::ItemExtras> rows = extrasFor(links);
    // With nothing to keep, the database is not touched.
    if (rows.empty())
        return true;
    // What else the item's row holds (the remote control's name and options of it) stays.
    QStringList keys;
    keys.reserve(qsizetype(rows.size()));
    for (const store::ItemExtras& row : rows)
        keys.append(row.key);
    // No value means the read failed; an item without a stored row is simply absent from the
    // result.
    std::optional<std::vector<store::ItemExtras>> kept = store::readItemExtras(db, keys);
    if (!kept) {
        if (why)
            *why = db.lastError().text();
        return false;
    }
    // Points into kept, which must not grow or shrink while the map is in use.
    QHash<QString, store::ItemExtras*> byKey;
    for (store::ItemExtras& row : *kept)
        byKey.insert(row.key, &row);
    // A page handed again brings the rows it brought before: those are not written again.
    std::vector<store::ItemExtras> changed;
    changed.reserve(rows.size());
    for (store::ItemExtras& row : rows) {
        if (store::ItemExtras* old = byKey.value(row.key)) {
            if (old->referrer == row.referrer && old->userAgent == row.userAgent && old->headers == row.headers)
                continue;
            // Only these three fields are replaced; the copy back then carries the stored row's
            // other fields into the write. As the stored copy is updated too, a later link with
            // the same key is compared with these new values.
            old->referrer = row.referrer;
            old->userAgent = row.userAgent;
            old->headers = row.headers;
            row = *old;
        }
        changed.push_back(std::move(row));
    }
    // When each row matched what was stored, this succeeds without a write.
    if (changed.empty() || store::writeItemExtras(db, changed, why))
        return true;
    // Falls back to the database's error only when the write gave no reason of its own.
    if (why && why->isEmpty())
        *why = db.lastError().text();
    return false;
}

}  // namespace quorvex::desktop
