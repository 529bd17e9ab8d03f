#pragma once

#include "core/store/Database.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvex::test {

// "Quorvex.mdb" in the test's default product folder.
QString databasePath();
// Opens the database of the default product folder, making it on first use as a first start does.
void openDatabase(store::Database& db);

// Work on the database file through a connection of its own, as the main product would.
void execSql(const QString& sql);
// Appends records of link name, URL and file type to a library-shaped table.
void insertLinks(const QString& table, const std::vector<QStringList>& records);
// The values at one field position, in table order.
QStringList fieldValues(const QString& table, int position);

}  // namespace quorvex::test
