/*
 * Lets the user pick the current article type and create, delete or rename types in the database.
 * List1 shows the stored types, and Text1 holds the name that confirm or createType will use;
 * deleting and renaming work on the selected list entry instead. Each edit ends in finishEdit,
 * which reports a problem and reloads the list. The chosen type goes to both the runtime settings
 * and the saved settings. The dialog normally ends only through confirm.
 */
#include "gui/store/Form_SelArticalType.h"

#include "gui/common/Messages.h"
#include "gui/common/Named.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("请选择文章类型:");
const QString listLabel = QStringLiteral("目前的文章类型有:");
const QString chosenLabel = QStringLiteral("目前选中的文章类型:");
const QString ok = QStringLiteral("确定");
const QString remove = QStringLiteral("删除");
const QString rename = QStringLiteral("修改");
const QString create = QStringLiteral("创建文章类型");
const QString empty = QStringLiteral("文章类型不能为空!");
const QString unknown = QStringLiteral("没有该文章类型!您可以在此创建.");
const QString missing = QStringLiteral("不存在!");
const QString renamePrompt = QStringLiteral("修改后的文章类型名称为:");
}  // namespace text

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = named(new QPushButton(caption, parent), name);
    // Keeps Enter from pressing whichever button has the focus; Command1 alone is made the
    // default.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

Form_SelArticalType::Form_SelArticalType(store::Database& db, RuntimeSettings& runtime, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), db_(db), runtime_(runtime),
      list1_(named(new QListWidget(this), "List1")), text1_(named(new QLineEdit(this), "Text1"))
{
    setObjectName(QStringLiteral("Form_SelArticalType"));
    setWindowTitle(text::caption);
    auto* command1 = button(this, "Command1", text::ok);
    auto* command2 = button(this, "Command2", text::remove);
    auto* command4 = button(this, "Command4", text::rename);
    auto* command3 = button(this, "Command3", text::create);
    command1->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(named(new QLabel(text::listLabel, this), "Label1"), 0, 0);
    layout->addWidget(list1_, 1, 0, 4, 1);
    layout->addWidget(command2, 1, 1);
    layout->addWidget(command4, 2, 1);
    layout->addWidget(named(new QLabel(text::chosenLabel, this), "Label2"), 5, 0);
    layout->addWidget(text1_, 6, 0);
    layout->addWidget(command3, 6, 1);
    layout->addWidget(command1, 7, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Needed besides currentRowChanged: clicking the row that is already current changes no row,
    // but must still restore its name after Text1 was edited.
    connect(list1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { text1_->setText(item->text()); });
    connect(list1_, &QListWidget::currentRowChanged, this, [this] {
        // With no selected entry, Text1 keeps what it holds.
        if (const QString entry = selectedEntry(); !entry.isNull())
            text1_->setText(entry);
    });
    connect(command1, &QPushButton::clicked, this, &Form_SelArticalType::confirm);
    connect(command2, &QPushButton::clicked, this, &Form_SelArticalType::deleteType);
    connect(command4, &QPushButton::clicked, this, &Form_SelArticalType::renameType);
    connect(command3, &QPushButton::clicked, this, &Form_SelArticalType::createType);

    更新列表();
    runtime_.currentArticleType = settings::read(keys::articleType);
    // Set last, so the dialog opens with the saved type in Text1, even if the list no longer
    // contains it.
    text1_->setText(runtime_.currentArticleType);
}

void Form_SelArticalType::更新列表()
{
    list1_->clear();
    const auto names = store::articleTypes(db_);
    // An empty but readable table counts as readable; only a failed read clears the flag.
    typesReadable_ = names.has_value();
    if (names)
        list1_->addItems(*names);
}

void Form_SelArticalType::reject()
{
    // Escape is ignored while the types can be read, so a type must be confirmed. After a failed
    // read the list is empty and confirm cannot succeed, so leaving is allowed.
    if (!typesReadable_)
        QDialog::reject();
}

QString Form_SelArticalType::selectedEntry() const
{
    const QListWidgetItem* item = list1_->currentItem();
    // A current item may be unselected, which counts as no entry. The null string tells callers
    // so.
    return item && item->isSelected() ? item->text() : QString();
}

void Form_SelArticalType::showError(const QString& message)
{
    messages::error(this, message);
}

void Form_SelArticalType::confirm()
{
    const QString type = text1_->text().trimmed();
    if (type.isEmpty()) {
        showError(text::empty);
        return;
    }
    // The name is checked against the entries on display, not by a new query, so a newly typed
    // type must be created first.
    QStringList entries;
    for (int row = 0; row < list1_->count(); ++row)
        entries << list1_->item(row)->text();
    if (!store::listBoxHasItem(type, entries, true)) {
        showError(text::unknown);
        return;
    }
    // Both copies are written before accept, so the caller finds the new type as soon as the
    // dialog closes.
    runtime_.currentArticleType = type;
    settings::write(keys::articleType, type);
    accept();
}

void Form_SelArticalType::createType()
{
    // Stops blank input early. Text of quotes alone passes this test, is cleaned to nothing and is
    // reported by finishEdit.
    if (text1_->text().trimmed().isEmpty()) {
        showError(text::empty);
        return;
    }
    const QString name = store::cleanArticleTypeName(text1_->text());
    // Shows the user the cleaned name, which is the one stored, and leaves it ready for confirm.
    text1_->setText(name);
    finishEdit(store::createArticleType(db_, name), name);
}

void Form_SelArticalType::deleteType()
{
    const QString entry = selectedEntry();
    if (entry.isNull())
        return;
    // Text1 is not changed, so it can still show the deleted name, which confirm then reports as
    // unknown.
    finishEdit(store::deleteArticleType(db_, entry), entry);
}

void Form_SelArticalType::renameType()
{
    const QString entry = selectedEntry();
    if (entry.isNull())
        return;
    const QString answer = QInputDialog::getText(this, QString(), text::renamePrompt).trimmed();
    // Cancelling also returns an empty string, so cancel and a blank name both leave the type
    // unchanged without a message.
    if (answer.isEmpty())
        return;
    // The old name is passed on, since that is the one a Missing result refers to.
    finishEdit(store::renameArticleType(db_, entry, answer), entry);
}

void Form_SelArticalType::finishEdit(store::TypeEdit result, const QString& entry)
{
    if (result == store::TypeEdit::Missing)
        showError(entry + text::missing);
    else if (result == store::TypeEdit::Empty)  // quotes alone clean to nothing
        showError(text::empty);
    else if (result == store::TypeEdit::Failed)
        showError(db_.lastError().text());
    // Reloads after failures too: a Missing result means the list on display was out of date.
    更新列表();
}

}  // namespace quorvex
