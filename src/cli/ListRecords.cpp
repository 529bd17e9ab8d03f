/*
 * Prints one of four tables as tab-separated text, a record per line. The word given picks the
 * table from a fixed map, so no other table name reaches readRecords().
 */
#include "cli/Cli.h"

#include "core/store/DownloadLibrary.h"

#include <map>

namespace quorvex::cli {

int listRecords(const QStringList& args)
{
    static const std::map<QString, QString> tables{
        {QStringLiteral("transition"), store::tables::transition},
        {QStringLiteral("library"), store::tables::downloadLibrary},
        {QStringLiteral("info"), store::tables::infoLibrary},
        {QStringLiteral("types"), store::tables::articleTypes},
    };
    const auto table = tables.find(args.value(0));
    // A known table followed by anything more is refused too.
    if (args.size() != 1 || table == tables.end())
        return usageError(QStringLiteral("用法 usage: quorvexctl list transition|library|info|types"));

    store::Database db;
    if (!openDatabase(db))
        return BadUsage;
    const auto records = store::readRecords(db, table->second);
    // A failed read gives nullopt; an empty list of records prints nothing and returns Success.
    if (!records)
        return usageError(QStringLiteral("无法读取 cannot read ") + table->second + QStringLiteral(": ") +
                          db.lastError().text());
    for (const QStringList& record : *records) {
        QStringList fields;
        // Escaped before the join, so the separating tabs are added untouched.
        for (const QString& field : record)
            fields << escaped(field);
        out() << fields.join(QLatin1Char('\t')) << '\n';
    }
    out().flush();
    return Success;
}

}  // namespace quorvex::cli
