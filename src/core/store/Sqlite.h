#pragma once

#include "core/base/Failure.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvex::store {

// One prepared statement. Values are bound by copy; positions and columns count as SQLite counts
// them (bind from 1, columns from 0).
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return stmt_ != nullptr; }

    bool bind(int position, const QString& value);
    bool bind(int position, qint64 value);
    // Steps once: true when a row is ready; false at the end or on failure (see failed()).
    bool next();
    // Runs a statement that returns no rows; true on success.
    bool run();
    bool failed() const { return failed_; }
    // Makes the statement ready for the next values.
    void reset();

    QString text(int column) const;
    qint64 integer(int column) const;

private:
    friend class Connection;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// A connection to one database file, keyed for SQLCipher.
class Connection {
public:
    enum class OpenMode { Existing, Create };

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Opens the file read-write (never creating it with Existing) and checks the key by reading the
    // schema: a wrong key fails here as a missing file does.
    bool open(const QString& path, const QString& key, OpenMode mode = OpenMode::Existing);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    bool exec(const QString& sql);
    // An invalid statement on failure.
    Statement prepare(const QString& sql);
    int changes() const;

    // The failure of the latest call on this connection.
    Failure lastError() const;

private:
    sqlite3* db_ = nullptr;
    Failure openError_;
};

// Rolls back on destruction unless committed.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Connection& connection, Kind kind);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    bool isActive() const { return active_; }
    bool commit();

private:
    Connection& connection_;
    bool active_ = false;
};

// A name as an SQL identifier, quoted so that no character in it can change the statement.
QString quoted(const QString& identifier);

}  // namespace quorvex::store
