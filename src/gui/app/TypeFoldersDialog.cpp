/*
 * Edits whether downloads are sorted into folders by kind, and which extensions belong to each
 * kind. The kinds are read once, each gets one line of extensions, and types() lays the boxes over
 * that copy to give the result. Only accepting the dialog writes it; restoring the defaults
 * changes just the boxes.
 */
#include "gui/app/TypeFoldersDialog.h"

#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("按类型分文件夹");
const QString on = QStringLiteral("按类型把文件存入保存文件夹下的子文件夹");
const QString intro = QStringLiteral("每类一个文件夹，扩展名以空格或逗号分隔；没有列出的存入“其他”。"
                                     "同时选了“自动创建目录树”时，目录树建在类型文件夹下。");
const QString restore = QStringLiteral("恢复默认");
}  // namespace text
}  // namespace

TypeFoldersDialog::TypeFoldersDialog(QWidget* parent)
    : QDialog(parent), types_(TypeFolders::read()), on_(named(new QCheckBox(text::on), "Check1"))
{
    setObjectName(QStringLiteral("TypeFoldersDialog"));
    setWindowTitle(text::caption);
    setModal(true);
    on_->setChecked(types_.on);
    auto* intro = new QLabel(text::intro);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    int n = 1;
    // lists_ is filled in the order of types_.kinds; types() and the restore button match box and
    // kind by that index alone.
    for (const TypeFolders::Kind& kind : types_.kinds) {
        auto* box = named(new QLineEdit(kind.extensions.join(QLatin1Char(' '))), QStringLiteral("Text%1").arg(n++));
        box->setMinimumWidth(560);
        box->setToolTip(kind.extensions.join(QLatin1Char(' ')));
        form->addRow(kind.folder + QStringLiteral("："), box);
        lists_.push_back(box);
    }
    auto* restore = named(new QPushButton(text::restore), "Command3");
    auto* ok = named(new QPushButton(dialogparts::ok), "Command1");
    auto* cancel = named(new QPushButton(dialogparts::cancel), "Command2");
    ok->setDefault(true);
    // Puts the default extensions into the boxes only: the switch on_ stays as it is, and cancel
    // still drops the change.
    connect(restore, &QPushButton::clicked, this, [this] {
        const TypeFolders defaults = TypeFolders::defaults();
        for (size_t i = 0; i < lists_.size() && i < defaults.kinds.size(); ++i)
            lists_[i]->setText(defaults.kinds[i].extensions.join(QLatin1Char(' ')));
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(on_);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addLayout(dialogparts::buttonRow({restore, ok, cancel}));
}

// Starts from the kinds as read, so the folder names, which have no box, come through unchanged.
TypeFolders TypeFoldersDialog::types() const
{
    TypeFolders types = types_;
    types.on = on_->isChecked();
    for (size_t i = 0; i < lists_.size() && i < types.kinds.size(); ++i)
        types.kinds[i].extensions = extensionList(lists_[i]->text());
    return types;
}

// Stores what types() reads from the boxes; cancel goes to QDialog::reject() and skips this.
void TypeFoldersDialog::accept()
{
    types().write();
    QDialog::accept();
}

}  // namespace quorvex
