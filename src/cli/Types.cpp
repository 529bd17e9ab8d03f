/*
 * Edits the stored article types from the command line. The arguments are checked in full before
 * the database is opened, so a mistyped command changes nothing. One edit then runs, and its
 * result decides the message and the exit code.
 */
#include "cli/Cli.h"

#include "core/store/ArticleTypes.h"

namespace quorvex::cli {

int types(const QStringList& args)
{
    // value() gives an empty string when there are no arguments, so that case ends in the usage
    // text.
    const QString action = args.value(0);
    const bool add = action == QLatin1String("add") && args.size() == 2;
    const bool rename = action == QLatin1String("rename") && args.size() == 3;
    const bool remove = action == QLatin1String("delete") && args.size() == 2;
    if (!add && !rename && !remove)
        return usageError(QStringLiteral("用法 usage: quorvexctl types add NAME | rename NAME NEW | delete NAME"));

    store::Database db;
    if (!openDatabase(db))
        return BadUsage;
    // Each accepted form has at least two arguments, and rename, which also reads args[2], has
    // three.
    const QString name = args[1];
    store::TypeEdit result = store::TypeEdit::Failed;
    if (add)
        result = store::createArticleType(db, name);
    else if (rename)
        result = store::renameArticleType(db, name, args[2]);
    else
        result = store::deleteArticleType(db, name);

    switch (result) {
    case store::TypeEdit::Done:
    // Adding a name that is already there succeeds too, so a script can repeat the command.
    case store::TypeEdit::Exists:
        if (add)  // the cleaned name: the one --info-library takes
            out() << store::cleanArticleTypeName(name) << Qt::endl;
        return Success;
    case store::TypeEdit::Missing:
        err() << "quorvexctl: " << name << QStringLiteral("不存在! does not exist") << Qt::endl;
        return SomeFailed;
    case store::TypeEdit::Empty:
        return usageError(QStringLiteral("文章类型不能为空! the article type must not be empty"));
    case store::TypeEdit::Failed:
        break;
    }
    return usageError(QStringLiteral("无法写入文章类型 cannot write the article types: ") + db.lastError().text());
}

}  // namespace quorvex::cli
