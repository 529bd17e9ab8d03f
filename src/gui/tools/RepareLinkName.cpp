/*
 * Asks for a marker and a side, and runs trimLinkNames on the main window's list with them. The
 * constructor sets the default choice first and lets the stored settings override it at the end.
 * OK trims and then accepts, Cancel just rejects, and both pass through done, which stores the
 * input.
 */
#include "gui/tools/RepareLinkName.h"

#include "core/list/ItemEdits.h"
#include "core/settings/Settings.h"
#include "gui/common/CommandContext.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("修整所有选中的－链接名称");
const QString taking = QStringLiteral("以：");
const QString asMark = QStringLiteral("字为准");
const QString front = QStringLiteral("截取前部");
const QString back = QStringLiteral("截取后部");
}  // namespace text
}  // namespace

RepareLinkName::RepareLinkName(QWidget* parent)
    : QDialog(parent), text1_(named(new QLineEdit(this), "Text1")),
      option1_(named(new QRadioButton(text::front, this), "Option1"))
{
    setObjectName(QStringLiteral("RepareLinkName"));
    setWindowTitle(text::caption);
    // This also cuts a longer marker read from the settings below, since setText keeps to the
    // maximum length.
    text1_->setMaxLength(30);
    // The two radio buttons share a parent, so Qt unchecks one when the other is checked. That is
    // why option1_ alone is enough to tell the choice later.
    auto* option2 = named(new QRadioButton(text::back, this), "Option2");
    option1_->setChecked(true);
    auto* command1 = named(new QPushButton(dialogparts::ok, this), "Command1");
    auto* command2 = named(new QPushButton(dialogparts::cancel, this), "Command2");
    command1->setDefault(true);
    connect(command1, &QPushButton::clicked, this, [this] {
        trimLinkNames(listOwner->list, text1_->text(), option1_->isChecked());
        accept();
    });
    connect(command2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(text::taking, this), 0, 0);
    layout->addWidget(text1_, 0, 1);
    layout->addWidget(new QLabel(text::asMark, this), 0, 2);
    layout->addWidget(option1_, 1, 1);
    layout->addWidget(option2, 2, 1);
    layout->addLayout(dialogparts::buttonRow({command1, command2}), 3, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (const QString marker = settings::read(keys::trimMarker); !marker.isEmpty())
        text1_->setText(marker);
    // “1” chooses the front part and another non-empty value the back part; with nothing stored
    // the default set above stays.
    if (const QString keepFront = settings::read(keys::trimKeepFront); !keepFront.isEmpty())
        (keepFront == QLatin1String("1") ? option1_ : option2)->setChecked(true);
}

void RepareLinkName::done(int result)
{
    // QDialog's accept and reject both call done, so a marker typed before Cancel is remembered
    // too.
    settings::write(keys::trimMarker, text1_->text());
    settings::writeFlag(keys::trimKeepFront, option1_->isChecked());
    QDialog::done(result);
}

}  // namespace quorvex
