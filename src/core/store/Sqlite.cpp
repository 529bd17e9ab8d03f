/*
 * Wraps the SQLite C interface in owning objects. A Connection opens and keys the file and
 * prepares Statements, which are bound, stepped with next() or run(), and finalized by their
 * destructor. A Transaction begins in its constructor and rolls back in its destructor unless
 * commit() succeeded. Errors come back as false or an empty Statement, with the details in
 * Connection::lastError().
 */
#include "core/store/Sqlite.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

namespace quorvex::store {

namespace {
// The main product may hold the file while it writes; wait for it rather than fail at once.
constexpr int busyTimeoutMs = 5000;
}  // namespace

// The source is left with a null handle, which sqlite3_finalize accepts, so the statement is
// finalized once.
Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), failed_(other.failed_) {}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

// Positions count from 1, unlike result columns, which count from 0. SQLITE_TRANSIENT makes SQLite
// copy the bytes, needed because utf8 is gone when this returns.
bool Statement::bind(int position, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return sqlite3_bind_text(stmt_, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bind(int position, qint64 value)
{
    return sqlite3_bind_int64(stmt_, position, value) == SQLITE_OK;
}

// False means either the end of the rows or an error; failed_ records which, so loops check it
// afterwards.
bool Statement::next()
{
    const int rc = sqlite3_step(stmt_);
    failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return rc == SQLITE_ROW;
}

bool Statement::run()
{
    next();
    return !failed_;
}

// sqlite3_reset keeps the bound values, so they are cleared separately and cannot carry over into
// the next record.
void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
}

QString Statement::text(int column) const
{
    // The text is fetched before its size: sqlite3_column_text may convert the value, and the byte
    // count must be that of the converted text. A NULL field gives a null pointer and an empty
    // string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

bool Connection::open(const QString& path, const QString& key, OpenMode mode)
{
    close();
    // Without the CREATE flag a missing file is an error and is not made.
    const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
        // The key has to be set before anything reads the file.
        const QByteArray secret = key.toUtf8();
        rc = sqlite3_key(db_, secret.constData(), int(secret.size()));
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db_, busyTimeoutMs);
    // The key is only tried on the first read of a page.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        openError_ = {};
        return true;
    }
    // The message belongs to the handle, so it is copied before closing. SQLite usually hands out
    // a handle even when opening fails, and that one must be closed too.
    openError_ = {rc, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc))};
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
}

void Connection::close()
{
    // Statements belong to their owners; close_v2 lets the handle go once the last one is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Connection::exec(const QString& sql)
{
    return db_ && sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Connection::prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (!db_)
        return {};
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return {};
    }
    return Statement(stmt);
}

int Connection::changes() const
{
    return db_ ? sqlite3_changes(db_) : 0;
}

Failure Connection::lastError() const
{
    // Without a handle the reason of the last failed open() is given, or a misuse error if there
    // is none.
    if (!db_)
        return openError_.code ? openError_ : Failure{SQLITE_MISUSE, QStringLiteral("database is not open")};
    return {sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))};
}

// SQLite does not nest BEGIN: inside an open transaction it fails, active_ stays false, and the
// destructor leaves the outer transaction alone.
Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection)
{
    // A writer takes its lock at the start, so the busy wait happens before any work is done.
    active_ = connection_.exec(kind == Kind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (active_)
        connection_.exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit()
{
    // After a failed COMMIT active_ stays true, so the destructor still rolls back.
    if (!active_ || !connection_.exec(QStringLiteral("COMMIT")))
        return false;
    active_ = false;
    return true;
}

// Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
QString quoted(const QString& identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace quorvex::store
