#pragma once

#include "core/store/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex::store {

// The article types of "Quorvex_文章类型", by their names (the field 文章类型名称, position 1).
// Names are matched exactly and always passed as bound values.

// Every name in table order; nullopt (lastError) when the table cannot be read.
std::optional<QStringList> articleTypes(Database& db);

// The name a new type gets: double quotes, single quotes and blanks removed, lower case.
QString cleanArticleTypeName(const QString& text);

enum class TypeEdit {
    Done,
    Exists,   // create: a type of that name is there already; nothing added
    Missing,  // delete, rename: no type of that name
    Empty,    // create, rename: nothing is left of the new name
    Failed,   // see lastError
};

// Adds a type named by the cleaned text (cut to the field's declared length) unless one exists.
TypeEdit createArticleType(Database& db, const QString& text);
// Deletes the first type of that name.
TypeEdit deleteArticleType(Database& db, const QString& name);
// Gives the first type of that name the new name without surrounding blanks, cut to the field's
// declared length. The new name is not cleaned and may equal another type's.
TypeEdit renameArticleType(Database& db, const QString& name, const QString& newName);

// With exact: an entry equals the text ignoring case; otherwise an entry contains it ignoring case.
// False for no entries.
bool listBoxHasItem(const QString& text, const QStringList& entries, bool exact);

}  // namespace quorvex::store
