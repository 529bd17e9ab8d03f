/*
 * Asks for a file type and hands it to the list's checked items when the change button is clicked.
 * The count shown comes from the caller and is display only: the items changed are determined from
 * the list itself at the time of the click.
 */
#include "gui/tools/ChangFileType.h"

#include "core/list/ItemEdits.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("修改文件类型－Quorvex");
const QString newType = QStringLiteral("修改后的文件类型：");
const QString example = QStringLiteral("(例如：zip)");
const QString onlyChecked = QStringLiteral("只有打勾项才能被修改！ 目前打勾项有：");
const QString changeAll = QStringLiteral("全部修改");
}  // namespace text
}  // namespace

ChangFileType::ChangFileType(int checkedCount, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangFileType"));
    setWindowTitle(text::caption);
    auto* text1 = named(new QLineEdit(this), "Text1");
    text1->setFixedWidth(80);
    auto* command1 = named(new QPushButton(text::changeAll, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);
    // text1 is captured as a pointer, which holds because the line edit is a child of this dialog
    // and lives as long as the connection. The text isn't tested here, so an empty box is passed
    // on too, and the dialog closes in either case.
    connect(command1, &QPushButton::clicked, this, [this, text1] {
        setCheckedFileTypes(listOwner->list, text1->text());
        accept();
    });
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(text::newType, this), 0, 0);
    layout->addWidget(text1, 0, 1);
    layout->addWidget(new QLabel(text::example, this), 0, 2);
    // The sentence and its number share a nested row across all three columns, so the number
    // stands right behind the sentence instead of in a grid column of its own.
    auto* count = new QHBoxLayout;
    count->addWidget(named(new QLabel(text::onlyChecked, this), "Label2"));
    count->addWidget(named(new QLabel(QString::number(checkedCount), this), "Label3"));
    count->addStretch();
    layout->addLayout(count, 1, 0, 1, 3);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 2, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quorvex
