// A second process on the database file for the store's fault tests. The database key comes on the
// first line of standard input.
//   store_child save-killed FOLDER COUNT KILL_AT  saves COUNT links into the download library of the
//       "Quorvex.mdb" in FOLDER, as the window saves its list, and is killed at its KILL_AT-th row
//   store_child hold-lock FOLDER  holds the file in an exclusive lock, says "locked" on standard
//       output, and lets go when standard input ends
#include "core/list/DownloadList.h"
#include "core/store/DownloadLibrary.h"

#include <QCoreApplication>
#include <QDir>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace quorvex;

namespace {
int rowsLeft = 0;

void onRow(void*, int operation, const char*, const char*, sqlite3_int64)
{
    if (operation == SQLITE_INSERT && --rowsLeft == 0)
        std::raise(SIGKILL);
}

// Every connection the process opens counts its rows.
int watchRows(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_update_hook(db, &onRow, nullptr);
    return SQLITE_OK;
}

int saveKilled(const QString& folder, const QString& key, int count, int killAt)
{
    store::Database db;
    if (!db.open(folder, key))
        return 2;
    DownloadList list;
    std::vector<NewItem> items;
    for (int i = 0; i < count; ++i) {
        NewItem item;
        item.linkName = QStringLiteral("新%1").arg(i);
        // Long addresses: the transaction outgrows the page cache, so pages reach the file before it ends.
        item.url = QStringLiteral("http://h/new/%1/").arg(i) + QString(1500, QLatin1Char('x'));
        item.fileType = QStringLiteral("zip");
        item.key = item.url + item.linkName;
        items.push_back(item);
    }
    list.addMany(items);
    rowsLeft = killAt;
    return store::写入Vantro网页下载数据库(db, list, true) ? 0 : 1;
}

int holdLock(const QString& folder, const QString& key)
{
    store::Connection connection;
    if (!connection.open(QDir(folder).filePath(store::databaseFileName), key) ||
        !connection.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return 2;
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::string key;
    std::getline(std::cin, key);
    if (args.value(0) == QLatin1String("save-killed") && args.size() == 4) {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchRows));
        return saveKilled(args[1], QString::fromStdString(key), args[2].toInt(), args[3].toInt());
    }
    if (args.value(0) == QLatin1String("hold-lock") && args.size() == 2)
        return holdLock(args[1], QString::fromStdString(key));
    return 2;
}
