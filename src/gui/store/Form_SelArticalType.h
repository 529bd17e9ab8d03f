#pragma once

#include "core/settings/Settings.h"
#include "core/store/ArticleTypes.h"
#include "core/store/Database.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace quorvex {

// "请选择文章类型:": the article type that every page stored into the info library gets. Shown with
// exec() before a run; it closes only through "确定" with the name of an existing type, which then
// is runtime.currentArticleType and the saved 保存/保存文章类型. Only when the type table cannot be
// read at all may Escape leave it (Rejected), since no type could ever be chosen.
class Form_SelArticalType : public QDialog {
    Q_OBJECT
public:
    Form_SelArticalType(store::Database& db, RuntimeSettings& runtime, QWidget* parent = nullptr);

    // Reloads List1 from the table.
    void 更新列表();

    void reject() override;

private:
    void confirm();
    void createType();
    void deleteType();
    void renameType();
    // The entry selected in List1; empty when none is.
    QString selectedEntry() const;
    void showError(const QString& text);
    // Tells what went wrong with a type edit, then reloads the list.
    void finishEdit(store::TypeEdit result, const QString& entry);

    store::Database& db_;
    RuntimeSettings& runtime_;
    QListWidget* list1_;
    QLineEdit* text1_;
    bool typesReadable_ = false;
};

}  // namespace quorvex
