#pragma once

#include "core/list/DownloadList.h"
#include "core/store/ItemHeaders.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quorvex::desktop {

// A link another program (the browser) hands to the window: its address, its name in the list, the
// page it was found on, and the request headers that go with it.
struct HandedLink {
    QString url;
    QString name;      // empty: named as the address says
    QString referrer;  // empty: none
    QList<std::pair<QString, QString>> headers;

    bool operator==(const HandedLink&) const = default;
};

// The bounds of one link, in bytes of UTF-8; together they fit one line of the window's channel.
namespace linkBounds {
constexpr qsizetype address = 8 * 1024;  // the address, and the referrer
constexpr qsizetype name = 1024;
constexpr qsizetype headers = 24 * 1024;  // every header's name and value together
constexpr int headerCount = 32;
}  // namespace linkBounds

// Why the link cannot be taken, in Chinese and English; nullopt when it can: an http, https or ftp
// address with a host, a referrer that is empty or such an address, a name and headers without
// control characters, header names that are HTTP tokens and none the transfer writes itself, each
// within its bound (a header as store::isHeaderLine holds the item's own lines).
std::optional<QString> linkProblem(const HandedLink& link);

// The items the links become, in order: named as links of the command line are (linkFor).
std::vector<NewItem> itemsFor(const std::vector<HandedLink>& links);

// Adds the links as the window adds handed-over ones: checked, after the others, each key once.
// Returns how many were new.
int addHandedLinks(DownloadList& list, const std::vector<HandedLink>& links);

namespace texts {
inline const QString headersNotKept =
    QStringLiteral("浏览器送来的链接已加入列表，但它们的来源页、浏览器标识和 Cookie 未能保存：");
inline const QString noDatabase = QStringLiteral("数据库没有打开。");
}

// The link brings a referrer or headers of its own.
inline bool hasOwnHeaders(const HandedLink& link)
{
    return !link.referrer.isEmpty() || !link.headers.isEmpty();
}

// The rows of the links' own request headers, keyed as their items are: the referrer, the
// User-Agent header as the user agent, every other header as a line. A link with neither referrer nor
// headers has none.
std::vector<store::ItemExtras> extrasFor(const std::vector<HandedLink>& links);
// Keeps the links' headers for their items, in one transaction; the rest of a row the item already
// has stays. False, with why and nothing written, when the rows cannot be kept.
bool keepHandedHeaders(store::Database& db, const std::vector<HandedLink>& links, QString* why = nullptr);

}  // namespace quorvex::desktop
