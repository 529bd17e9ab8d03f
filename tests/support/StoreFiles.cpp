/*
 * Lets tests fill and read the database file apart from the code they test. Apart from
 * openDatabase(), which opens the caller's own object, the functions that touch the database use a
 * new connection for each call. Path and password come from the settings in force at that moment,
 * and problems show up as test failures.
 */
#include "StoreFiles.h"

#include "core/settings/Settings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quorvex::test {

namespace {
// A failed open is reported, but construction goes on: gtest's ASSERT macros cannot be used in a
// constructor.
struct ProductConnection {
    store::Connection connection;
    ProductConnection()
    {
        EXPECT_TRUE(connection.open(databasePath(), settings::read(keys::databasePassword)))
            << connection.lastError().text().toStdString();
    }
};
}  // namespace

QString databasePath()
{
    return QDir(settings::defaultProductFolder()).filePath(store::databaseFileName);
}

void openDatabase(store::Database& db)
{
    // ASSERT leaves only this function; the calling test runs on unless it checks for the failure
    // itself.
    ASSERT_TRUE(db.open(settings::defaultProductFolder(), settings::read(keys::databasePassword)))
        << db.lastError().text().toStdString();
}

void execSql(const QString& sql)
{
    ProductConnection product;
    EXPECT_TRUE(product.connection.exec(sql))
        << sql.toStdString() << ": " << product.connection.lastError().text().toStdString();
}

void insertLinks(const QString& table, const std::vector<QStringList>& records)
{
    // Declared first so that it outlives the statement and the transaction that use it.
    ProductConnection product;
    store::Statement insert = product.connection.prepare(QStringLiteral("INSERT INTO ") + store::quoted(table) +
                                                         QStringLiteral(" VALUES (NULL, ?, ?, ?)"));
    ASSERT_TRUE(insert.isValid());
    store::Transaction transaction(product.connection, store::Transaction::Kind::Write);
    for (const QStringList& record : records) {
        insert.reset();
        // Parameters count from 1, fields from 0. A field missing from a short record is bound as
        // a null string.
        for (int i = 0; i < 3; ++i)
            insert.bind(i + 1, record.value(i));
        EXPECT_TRUE(insert.run()) << product.connection.lastError().text().toStdString();
    }
    EXPECT_TRUE(transaction.commit());
}

QStringList fieldValues(const QString& table, int position)
{
    ProductConnection product;
    store::Statement select = product.connection.prepare(QStringLiteral("SELECT * FROM ") + store::quoted(table) +
                                                         QStringLiteral(" ORDER BY rowid"));
    QStringList values;
    while (select.isValid() && select.next())
        values << select.text(position);
    // Keeps a failed query from passing for an empty table.
    EXPECT_TRUE(select.isValid() && !select.failed());
    return values;
}

}  // namespace quorvex::test
