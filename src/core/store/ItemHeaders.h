#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvex::store {

class Database;

// A table of this program's own in the keyed database; the main product never reads it.
namespace tables {
inline const QString itemHeaders = QStringLiteral("Quorvex_请求头");
}

// What an item brings beside its columns, kept per item key: the request headers it is fetched
// with, and what the remote control keeps of it. A pushed item is added again from its row at the
// next start, so a crash loses none.
struct ItemExtras {
    QString key;  // the list's key: URL immediately followed by the link name
    QString url;
    QString linkName;
    QString fileType;
    QStringList headers;  // "Name: value", in the order given, sent as they stand
    QString referrer;     // sent as Referer; empty: none
    QString userAgent;    // sent as User-Agent; empty: the run's own
    QString gid;          // 16 hex digits, the remote control's name of the item; empty: none yet
    QString dir;          // the item's own save folder; empty: the run's
    QString out;          // the item's own file name; empty: the run's naming
    bool paused = false;  // added unchecked, to wait for a continue
    QString options;      // the remote control's other options of the item, a JSON object; may be empty
};

// The bounds every row is held to: a row outside them is refused whole.
namespace itemLimits {
inline constexpr int headers = 64;
inline constexpr int lineLength = 8 * 1024;   // a header line, the referrer, the user agent
inline constexpr int allHeaders = 64 * 1024;  // the header lines together
inline constexpr int textLength = 64 * 1024;  // the URL, the link name, the options
inline constexpr int nameLength = 4 * 1024;   // the file type, dir, out
}  // namespace itemLimits

// Why the row cannot be kept (in Chinese, then English), or "" when it can: a header that is not
// "Name: value" with a token name or whose name is one the transfer writes itself (Host, Range,
// If-Range, Content-Length, Transfer-Encoding, Connection), any control character (CR, LF, NUL...)
// other than a tab inside a header's value, a gid that is not 16 hex digits, a field past its bound,
// a key that is not the URL followed by the link name.
QString whyRefused(const ItemExtras& item);
// A "Name: value" line that can be sent as an HTTP header as it stands; else false, the reason in why.
bool isHeaderLine(const QString& line, QString* why = nullptr);
// The header lines a request for the item sends: Referer, User-Agent, then its own, as they stand.
// Its cookies and login go only where they were given for: to url when it has the scheme, host and
// port of the item's own address (an analysis may have moved the item elsewhere).
QList<QByteArray> requestHeaderLines(const ItemExtras& item, const QString& url = {});
// The same for the row of the key in the database; none without a row or an open database.
QList<QByteArray> requestHeaderLines(Database& db, const QString& key, const QString& url);

// Every row in the order the rows were first kept; nullopt (db.lastError()) when the table cannot be
// read. No table yet reads as no rows.
std::optional<std::vector<ItemExtras>> readItemExtras(Database& db);
// The row of the key: nullopt when there is none or it cannot be read (then db.lastError() is set).
std::optional<ItemExtras> readItemExtras(Database& db, const QString& key);
// The rows of the keys that have one, in the order of the keys, with one statement for them all;
// nullopt (db.lastError()) when the table cannot be read.
std::optional<std::vector<ItemExtras>> readItemExtras(Database& db, const QStringList& keys);
// Keeps the rows in one transaction, each replacing the row of its key (which keeps its place in
// the order). Nothing is written when one row is refused (why tells which and why) or the write
// fails (db.lastError()).
bool writeItemExtras(Database& db, const std::vector<ItemExtras>& items, QString* why = nullptr);
// Drops the rows of the keys in one transaction; keys without a row are passed over.
bool removeItemExtras(Database& db, const QStringList& keys);

}  // namespace quorvex::store
