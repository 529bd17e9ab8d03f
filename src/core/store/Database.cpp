#include "core/store/Database.h"

#include "core/settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvex::store {

namespace {
// Our stand-in for the schema the main product makes.
QStringList schemaStatements()
{
    // The download and transition tables get one layout, so the same field positions serve both.
    const QString links = QStringLiteral(
        "(\"编号\" INTEGER PRIMARY KEY, \"链接名称\" VARCHAR(255), \"网址\" VARCHAR(2048), \"文件类型\" VARCHAR(20))");
    // Column order matters because fields are picked by position. SQLite does not enforce the n of
    // VARCHAR(n); fields() reads it back so that writers can cut to it.
    return {
        QStringLiteral("CREATE TABLE ") + quoted(tables::downloadLibrary) + links,
        QStringLiteral("CREATE TABLE ") + quoted(tables::transition) + links,
        QStringLiteral("CREATE TABLE ") + quoted(tables::infoLibrary) +
            QStringLiteral("(\"编号\" INTEGER PRIMARY KEY, \"名称\" VARCHAR(255), \"网址\" VARCHAR(2048), "
                           "\"内容\" TEXT, \"文章类型\" VARCHAR(255))"),
        // Every stored page is first looked up by its address.
        QStringLiteral("CREATE INDEX \"Quorvex_保存网页_网址\" ON ") + quoted(tables::infoLibrary) +
            QStringLiteral("(\"网址\")"),
        QStringLiteral("CREATE TABLE ") + quoted(tables::articleTypes) +
            QStringLiteral("(\"编号\" INTEGER PRIMARY KEY, \"文章类型名称\" VARCHAR(255))"),
    };
}

// Takes the number out of the type text: "VARCHAR(255)" matches from CHAR onwards and gives 255,
// while a plain "TEXT" or "INTEGER" gives -1.
int declaredLength(const QString& type)
{
    static const QRegularExpression pattern(QStringLiteral("(?:CHAR|CHARACTER|TEXT)\\s*\\(\\s*(\\d+)\\s*\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
}  // namespace

QString cutToLength(const QString& value, int length)
{
    // size() counts UTF-16 units, which are never fewer than the code points, so a value this
    // short needs no walk.
    if (length < 0 || value.size() <= length)
        return value;
    // end counts units and moves by two over a surrogate pair: with length 2, a letter, an emoji
    // and a letter (four units) take it from 0 to 1 to 3, so the emoji stays whole.
    qsizetype end = 0;
    for (int n = 0; n < length && end < value.size(); ++n)
        end +=
            (value.at(end).isHighSurrogate() && end + 1 < value.size() && value.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return value.left(end);
}

bool createDatabase(const QString& path, const QString& key, Failure* error)
{
    const QString building = path + QStringLiteral(".new");
    QFile::remove(building);
    // The user's lists and pages are the user's alone; SQLite would make the file 0666 less the umask,
    // and its journals take the file's mode.
    const int made =
        ::open(QFile::encodeName(building).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
        if (error)
            *error = {SQLITE_CANTOPEN, qt_error_string(errno)};
        return false;
    }
    ::close(made);
    Connection connection;
    bool ok = connection.open(building, key, Connection::OpenMode::Create);
    if (ok) {
        Transaction transaction(connection, Transaction::Kind::Write);
        for (const QString& statement : schemaStatements())
            ok = ok && connection.exec(statement);
        ok = ok && transaction.commit();
    }
    if (!ok && error)
        *error = connection.lastError();
    connection.close();
    if (ok && !QFile::rename(building, path)) {
        ok = false;
        if (error)
            *error = {SQLITE_CANTOPEN, QStringLiteral("unable to create database file")};
    }
    if (!ok)
        QFile::remove(building);
    return ok;
}

QString databaseFile(const QString& productFolder)
{
    return QDir(productFolder).filePath(databaseFileName);
}

bool Database::open(const QString& productFolder, const QString& password)
{
    close();
    const QString path = databaseFile(productFolder);
    if (!QFileInfo::exists(path) && settings::isDefaultProductFolder(productFolder)) {
        Failure error;
        // A failed mkpath sets no SQLite code, so the general message is reported for it.
        if (!QDir().mkpath(productFolder) || !createDatabase(path, password, &error))
            return fail(error.code ? error
                                   : Failure{SQLITE_CANTOPEN, QStringLiteral("unable to create database file")});
    }
    if (!connection_.open(path, password))
        return fail();
    error_ = {};
    return true;
}

bool Database::openFromSettings()
{
    return open(settings::productFolder(), settings::read(keys::databasePassword));
}

void Database::close()
{
    connection_.close();
}

// Has to run before the next SQLite call on the connection, since SQLite keeps just the latest
// error; even the rollback of a Transaction going out of scope would replace it.
bool Database::fail()
{
    error_ = connection_.lastError();
    return false;
}

bool Database::fail(Failure error)
{
    error_ = std::move(error);
    return false;
}

std::optional<int> Database::countRecords(const QString& table)
{
    Statement count = connection_.prepare(QStringLiteral("SELECT count(*) FROM ") + quoted(table));
    if (!count.isValid() || !count.next()) {
        fail();
        return std::nullopt;
    }
    return int(count.integer(0));
}

bool Database::clearDownloadLibrary()
{
    return clearTable(tables::downloadLibrary);
}

bool Database::clearTable(const QString& table)
{
    return connection_.exec(QStringLiteral("DELETE FROM ") + quoted(table)) || fail();
}

std::optional<bool> Database::hasTable(const QString& table)
{
    Statement query =
        connection_.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    if (!query.isValid() || !query.bind(1, table)) {
        fail();
        return std::nullopt;
    }
    const bool found = query.next();
    if (query.failed()) {
        fail();
        return std::nullopt;
    }
    return found;
}

std::optional<std::vector<Field>> Database::fields(const QString& table, int needed)
{
    // PRAGMA takes no bound values; the table names are the program's own constants.
    Statement info = connection_.prepare(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')'));
    std::vector<Field> out;
    // table_info gives the name in column 1 and the declared type in column 2.
    while (info.isValid() && info.next())
        out.push_back({info.text(1), declaredLength(info.text(2))});
    if (!info.isValid() || info.failed()) {
        fail();
        return std::nullopt;
    }
    if (int(out.size()) < needed) {
        fail({SQLITE_ERROR, out.empty() ? QStringLiteral("no such table: ") + table
                                        : QStringLiteral("too few fields in table: ") + table});
        return std::nullopt;
    }
    return out;
}

}  // namespace quorvex::store
