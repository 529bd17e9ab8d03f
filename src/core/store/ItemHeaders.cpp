#include "core/store/ItemHeaders.h"

#include "core/base/Characters.h"
#include "core/store/Database.h"

#include <QUrl>

#include <tuple>

namespace quorvex::store {

namespace {
const QString columns = QStringLiteral("\"键\", \"网址\", \"链接名称\", \"文件类型\", \"请求头\", \"来源页\", "
                                       "\"用户代理\", \"gid\", \"目录\", \"文件名\", "
                                       "\"暂停\", \"选项\"");

bool isTokenCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           QStringView(u"!#$%&'*+-.^_`|~").contains(QChar(c));
}

bool hasControlCharacter(const QString& text, bool tabAllowed = false)
{
    for (const QChar c : text) {
        if (isControlCharacter(c.unicode()) && !(tabAllowed && c == u'\t'))
            return true;
    }
    return false;
}

QString refusal(const char* chinese, const char* english)
{
    return QString::fromUtf8(chinese) + QLatin1Char(' ') + QLatin1String(english);
}

bool isGid(const QString& gid)
{
    if (gid.size() != 16)
        return false;
    for (const QChar c : gid) {
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    }
    return true;
}

ItemExtras rowOf(const Statement& row)
{
    ItemExtras item;
    item.key = row.text(0);
    item.url = row.text(1);
    item.linkName = row.text(2);
    item.fileType = row.text(3);
    const QString headers = row.text(4);
    if (!headers.isEmpty())
        item.headers = headers.split(QLatin1Char('\n'));
    item.referrer = row.text(5);
    item.userAgent = row.text(6);
    item.gid = row.text(7);
    item.dir = row.text(8);
    item.out = row.text(9);
    item.paused = row.integer(10) != 0;
    item.options = row.text(11);
    return item;
}

// Every row in order, or the rows of the keys that have one, in the order of the keys.
std::optional<std::vector<ItemExtras>> readRows(Database& db, const QStringList* keys)
{
    const std::optional<bool> present = db.hasTable(tables::itemHeaders);
    if (!present)
        return std::nullopt;
    if (!*present)
        return std::vector<ItemExtras>();
    Connection& connection = db.connection();
    // Many keys in one read: each statement on its own would lock the file and look for a journal.
    // Inside a caller's transaction none begins, and that one serves.
    std::optional<Transaction> reading;
    if (keys && keys->size() > 1)
        reading.emplace(connection, Transaction::Kind::Read);
    Statement query = connection.prepare(
        QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(tables::itemHeaders) +
        (keys ? QStringLiteral(" WHERE \"键\"=?") : QStringLiteral(" ORDER BY rowid")));
    if (!query.isValid()) {
        db.fail();
        return std::nullopt;
    }
    std::vector<ItemExtras> items;
    for (qsizetype k = 0; k < (keys ? keys->size() : 1); ++k) {
        query.reset();
        if (keys && !query.bind(1, keys->at(k))) {
            db.fail();
            return std::nullopt;
        }
        while (query.next()) {
            ItemExtras item = rowOf(query);
            // A row that another program wrote past the bounds is not used.
            if (whyRefused(item).isEmpty())
                items.push_back(std::move(item));
        }
        if (query.failed()) {
            db.fail();
            return std::nullopt;
        }
    }
    return items;
}
}  // namespace

bool isHeaderLine(const QString& line, QString* why)
{
    const auto refuse = [&](QString reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (line.size() > itemLimits::lineLength)
        return refuse(refusal("请求头太长", "a header line is too long"));
    if (hasControlCharacter(line, true))
        return refuse(
            refusal("请求头含有控制字符（如回车换行）", "a header holds a control character such as CR or LF"));
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return refuse(refusal("请求头应为“名称: 值”", "a header must read \"Name: value\""));
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isTokenCharacter(line[i].unicode()))
            return refuse(refusal("请求头名称无效", "a header name holds a character a name may not"));
    }
    // The transfer writes these itself: given twice they would send a request to another host, ask
    // for other bytes than the file needs, or frame the request wrongly.
    static const QStringList reserved = {QStringLiteral("Host"),
                                         QStringLiteral("Range"),
                                         QStringLiteral("If-Range"),
                                         QStringLiteral("Content-Length"),
                                         QStringLiteral("Transfer-Encoding"),
                                         QStringLiteral("Connection")};
    const QString name = line.first(colon);
    if (reserved.contains(name, Qt::CaseInsensitive))
        return refuse(refusal("不可自定的请求头：", "a header the transfer writes itself: ") + name);
    return true;
}

QList<QByteArray> requestHeaderLines(const ItemExtras& item, const QString& url)
{
    QList<QByteArray> lines;
    lines.reserve(item.headers.size() + 2);
    if (!item.referrer.isEmpty())
        lines.append("Referer: " + item.referrer.toUtf8());
    if (!item.userAgent.isEmpty())
        lines.append("User-Agent: " + item.userAgent.toUtf8());
    const auto origin = [](const QString& address) {
        const QUrl u(address.trimmed(), QUrl::TolerantMode);
        return std::make_tuple(u.scheme().toLower(), u.host().toLower(), u.port());
    };
    const bool sameOrigin = url.isEmpty() || origin(url) == origin(item.url);
    for (const QString& line : item.headers) {
        const QStringView name = QStringView(line).first(std::max<qsizetype>(line.indexOf(QLatin1Char(':')), 0));
        if (!sameOrigin && (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0 ||
                            name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0))
            continue;
        lines.append(line.toUtf8());
    }
    return lines;
}

QString whyRefused(const ItemExtras& item)
{
    QString why;
    if (item.headers.size() > itemLimits::headers)
        return refusal("请求头太多", "too many headers");
    qsizetype all = 0;
    for (const QString& line : item.headers) {
        if (!isHeaderLine(line, &why))
            return why;
        all += line.size() + 1;
    }
    if (all > itemLimits::allHeaders)
        return refusal("请求头太长", "the headers are too long");
    for (const QString* line : {&item.referrer, &item.userAgent}) {
        if (line->size() > itemLimits::lineLength)
            return refusal("请求头太长", "a header line is too long");
        if (hasControlCharacter(*line))
            return refusal("请求头含有控制字符（如回车换行）", "a header holds a control character such as CR or LF");
    }
    for (const QString* text : {&item.url, &item.linkName, &item.options}) {
        if (text->size() > itemLimits::textLength)
            return refusal("网址、名称或选项太长", "the URL, the name or the options are too long");
    }
    for (const QString* name : {&item.fileType, &item.dir, &item.out}) {
        if (name->size() > itemLimits::nameLength)
            return refusal("文件夹、文件名或类型太长", "the folder, the file name or the type is too long");
    }
    for (const QString* text : {&item.url, &item.linkName, &item.fileType, &item.dir, &item.out}) {
        if (hasControlCharacter(*text))
            return refusal("网址、名称或文件夹含有控制字符",
                           "the URL, the name or the folder holds a control character");
    }
    if (item.url.isEmpty() || item.key != item.url + item.linkName)
        return refusal("键应为网址加链接名称", "the key must be the URL followed by the link name");
    if (!item.gid.isEmpty() && !isGid(item.gid))
        return refusal("gid 应为16位十六进制数", "a gid is 16 hex digits");
    return {};
}

std::optional<std::vector<ItemExtras>> readItemExtras(Database& db, const QStringList& keys)
{
    return readRows(db, &keys);
}

QList<QByteArray> requestHeaderLines(Database& db, const QString& key, const QString& url)
{
    const std::optional<ItemExtras> own = db.isOpen() ? readItemExtras(db, key) : std::nullopt;
    return own ? requestHeaderLines(*own, url) : QList<QByteArray>();
}

std::optional<std::vector<ItemExtras>> readItemExtras(Database& db)
{
    return readRows(db, nullptr);
}

std::optional<ItemExtras> readItemExtras(Database& db, const QString& key)
{
    const QStringList keys{key};
    auto rows = readRows(db, &keys);
    if (!rows || rows->empty())
        return std::nullopt;
    return std::move(rows->front());
}

bool writeItemExtras(Database& db, const std::vector<ItemExtras>& items, QString* why)
{
    for (const ItemExtras& item : items) {
        QString reason = whyRefused(item);
        if (!reason.isEmpty()) {
            if (why)
                *why = item.url.left(200) + QStringLiteral(": ") + reason;
            return false;
        }
    }
    Connection& connection = db.connection();
    Transaction transaction(connection, Transaction::Kind::Write);
    if (!transaction.isActive() ||
        !connection.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(tables::itemHeaders) +
            QStringLiteral("(\"键\" TEXT PRIMARY KEY, \"网址\" TEXT NOT NULL, \"链接名称\" TEXT NOT NULL, "
                           "\"文件类型\" TEXT NOT NULL, \"请求头\" TEXT NOT NULL, \"来源页\" TEXT NOT NULL, "
                           "\"用户代理\" TEXT NOT NULL, \"gid\" TEXT NOT NULL, \"目录\" TEXT NOT NULL, "
                           "\"文件名\" TEXT NOT NULL, \"暂停\" INTEGER NOT NULL, \"选项\" TEXT NOT NULL)")))
        return db.fail();
    // One look per key says whether its row is there and already holds these values: a row handed
    // again unchanged is not written, and a new one is inserted without an update that finds nothing.
    const QString table = quoted(tables::itemHeaders);
    Statement look = connection.prepare(
        QStringLiteral("SELECT \"网址\" IS ?2 AND \"链接名称\" IS ?3 AND \"文件类型\" IS ?4 AND \"请求头\" IS ?5 AND "
                       "\"来源页\" IS ?6 AND \"用户代理\" IS ?7 AND \"gid\" IS ?8 AND \"目录\" IS ?9 AND "
                       "\"文件名\" IS ?10 AND \"暂停\" IS ?11 AND \"选项\" IS ?12 FROM ") +
        table + QStringLiteral(" WHERE \"键\"=?1"));
    // Updated in place where the key has a row, so the row keeps its rowid and its place in the order.
    Statement update = connection.prepare(
        QStringLiteral("UPDATE ") + table +
        QStringLiteral(" SET \"网址\"=?2, \"链接名称\"=?3, \"文件类型\"=?4, \"请求头\"=?5, \"来源页\"=?6, "
                       "\"用户代理\"=?7, \"gid\"=?8, \"目录\"=?9, \"文件名\"=?10, \"暂停\"=?11, \"选项\"=?12 "
                       "WHERE \"键\"=?1"));
    Statement insert =
        connection.prepare(QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') + columns +
                           QStringLiteral(") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"));
    if (!look.isValid() || !update.isValid() || !insert.isValid())
        return db.fail();
    const auto bind = [](Statement& s, const ItemExtras& item) {
        s.reset();
        return s.bind(1, item.key) && s.bind(2, item.url) && s.bind(3, item.linkName) && s.bind(4, item.fileType) &&
               s.bind(5, item.headers.join(QLatin1Char('\n'))) && s.bind(6, item.referrer) &&
               s.bind(7, item.userAgent) && s.bind(8, item.gid) && s.bind(9, item.dir) && s.bind(10, item.out) &&
               s.bind(11, qint64(item.paused)) && s.bind(12, item.options);
    };
    for (const ItemExtras& item : items) {
        if (!bind(look, item))
            return db.fail();
        const bool present = look.next();
        const bool same = present && look.integer(0) != 0;
        if (look.failed())
            return db.fail();
        look.reset();
        if (same)
            continue;
        Statement& write = present ? update : insert;
        if (!bind(write, item) || !write.run())
            return db.fail();
    }
    return transaction.commit() || db.fail();
}

bool removeItemExtras(Database& db, const QStringList& keys)
{
    const std::optional<bool> present = db.hasTable(tables::itemHeaders);
    if (!present || !*present)
        return present.has_value();
    Connection& connection = db.connection();
    Transaction transaction(connection, Transaction::Kind::Write);
    Statement remove = connection.prepare(QStringLiteral("DELETE FROM ") + quoted(tables::itemHeaders) +
                                          QStringLiteral(" WHERE \"键\"=?"));
    if (!transaction.isActive() || !remove.isValid())
        return db.fail();
    for (const QString& key : keys) {
        remove.reset();
        if (!remove.bind(1, key) || !remove.run())
            return db.fail();
    }
    return transaction.commit() || db.fail();
}

}  // namespace quorvex::store
