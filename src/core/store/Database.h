#pragma once

#include "core/store/Sqlite.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvex::store {

// The tables shared with the main product.
namespace tables {
inline const QString downloadLibrary = QStringLiteral("Quorvex_下载");  // "Vantro下载库"
inline const QString transition =
    QStringLiteral("Quorvex_过渡");  // filled by the main product, emptied as the window takes it
inline const QString infoLibrary = QStringLiteral("Quorvex_保存网页");  // "Vantro资料库"
inline const QString articleTypes = QStringLiteral("Quorvex_文章类型");
}  // namespace tables

inline const QString databaseFileName = QStringLiteral("Quorvex.mdb");
// "Quorvex.mdb" in the product folder.
QString databaseFile(const QString& productFolder);

// One field as the schema declares it. Fields are used by position; position 0 is the record number.
struct Field {
    QString name;
    int length = -1;  // the n of a declared VARCHAR(n); -1 when the field has no limit
};

// The first `length` characters of the value (a negative length keeps it whole). Characters are
// counted as code points, so a character outside the BMP is never split.
QString cutToLength(const QString& value, int length);

// Makes a new database file with the four tables, keyed with `key`, standing in for the main
// product. The file appears complete or not at all, readable by the user alone; an existing file is
// never replaced.
bool createDatabase(const QString& path, const QString& key, Failure* error = nullptr);

// The program's connection to "Quorvex.mdb", open from start-up to exit.
class Database {
public:
    // Opens "Quorvex.mdb" in the product folder, shared and read-write. Only the default per-user
    // product folder gets a new file when it holds none; a folder named in the settings is never
    // written to. A wrong key fails as a missing file does. False with lastError() on failure.
    bool open(const QString& productFolder, const QString& password);
    // The product folder and the password of the settings.
    bool openFromSettings();
    void close();
    bool isOpen() const { return connection_.isOpen(); }

    const Failure& lastError() const { return error_; }

    // Records in the table; nullopt (lastError) when they cannot be counted.
    std::optional<int> countRecords(const QString& table);
    // Deletes every record of the download library; joins the caller's transaction if one is open.
    bool clearDownloadLibrary();
    // Deletes every record of the table; joins the caller's transaction if one is open.
    bool clearTable(const QString& table);

    // The table's fields in column order; nullopt when it cannot be read or has fewer than
    // `needed` fields.
    std::optional<std::vector<Field>> fields(const QString& table, int needed);
    // Whether the table exists: the program's own tables are made when first written. nullopt
    // (lastError) when the schema cannot be read.
    std::optional<bool> hasTable(const QString& table);

    Connection& connection() { return connection_; }
    // Keeps the connection's latest failure for lastError(); always false, for `return fail();`.
    bool fail();
    bool fail(Failure error);

private:
    Connection connection_;
    Failure error_;
};

}  // namespace quorvex::store
