/*
 * Builds the remote control settings box and writes each change of its switches and its port
 * straight to the settings. The secret goes another way: it comes from the database through
 * showSecret or makeSecret, and the read-only Text7 field is the group's one copy of it. An empty
 * field therefore means that no secret has been fetched yet, and the methods decide by that.
 * Stored values are loaded before the signals are connected, so filling the controls writes
 * nothing back.
 */
#include "gui/remote/RemoteControlGroup.h"

#include "core/remote/RemoteSettings.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("远程控制");
const QString enabled = QStringLiteral("允许其他程序控制下载（与 aria2 的 JSON-RPC 相同）");
const QString enabledTip = QStringLiteral("浏览器扩展、AriaNg 和网盘助手可以把链接推送到列表中");
const QString port = QStringLiteral("端口：");
const QString secret = QStringLiteral("密钥：");
const QString secretTip = QStringLiteral("每个调用都须带上这个密钥（token:密钥）");
const QString copy = QStringLiteral("复制");
const QString renew = QStringLiteral("生成新密钥");
const QString renewAsk = QStringLiteral("生成新密钥后，使用旧密钥的程序将无法再控制下载。要生成新密钥吗？");
const QString allAddresses = QStringLiteral("监听所有地址（局域网中的其他设备也能连接）");
const QString allAddressesTip = QStringLiteral("只在可信的网络中打开：知道密钥的任何设备都能加入下载");
const QString onlyList = QStringLiteral("远程加入的链接只放入列表");
const QString onlyListTip = QStringLiteral("推送的链接等待按下“开始下载”；正在下载时仍直接加入");
const QString noSecret = QStringLiteral("无法读取或保存密钥：");
}  // namespace text
}  // namespace

RemoteControlGroup::RemoteControlGroup(store::Database& db, QWidget* parent)
    : QGroupBox(text::caption, parent), db_(db), enabled_(named(new QCheckBox(text::enabled), "Check6")),
      port_(named(new QSpinBox, "Spin7")), secret_(named(new QLineEdit, "Text7")),
      allAddresses_(named(new QCheckBox(text::allAddresses), "Check7")),
      onlyList_(named(new QCheckBox(text::onlyList), "Check8"))
{
    setObjectName(QStringLiteral("Frame6"));
    enabled_->setToolTip(text::enabledTip);
    enabled_->setChecked(settings::flag(keys::remoteControl));
    // The range has to come before the value, because setValue clamps to it: under QSpinBox's
    // default range of 0 to 99, a stored 6800 would turn into 99.
    port_->setRange(counts::port.lowest, counts::port.highest);
    port_->setValue(settings::number(keys::remotePort));
    port_->setMaximumWidth(100);
    secret_->setReadOnly(true);
    // QLineEdit does not let text be copied out in this mode, so the copy button is the way to get
    // the secret.
    secret_->setEchoMode(QLineEdit::Password);
    secret_->setToolTip(text::secretTip);
    secret_->setMinimumWidth(220);
    auto* copy = named(new QPushButton(text::copy), "Command3");
    auto* renew = named(new QPushButton(text::renew), "Command4");
    // Push buttons in a dialog are auto-default unless told otherwise; Enter pressed in the port
    // field could then copy or renew the secret.
    for (QPushButton* b : {copy, renew})
        b->setAutoDefault(false);
    allAddresses_->setToolTip(text::allAddressesTip);
    allAddresses_->setChecked(settings::flag(keys::remoteAllAddresses));
    onlyList_->setToolTip(text::onlyListTip);
    onlyList_->setChecked(settings::flag(keys::remoteOnlyList));

    auto* portLabel = new QLabel(text::port);
    portLabel->setBuddy(port_);
    auto* secretLabel = new QLabel(text::secret);
    secretLabel->setBuddy(secret_);
    // The widgets above were made without a parent; adding them to this layout makes them children
    // of the group, which then deletes them.
    auto* grid = new QGridLayout(this);
    grid->addWidget(enabled_, 0, 0, 1, 4);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(port_, 1, 1);
    grid->addWidget(secretLabel, 2, 0);
    grid->addWidget(secret_, 2, 1);
    grid->addWidget(copy, 2, 2);
    grid->addWidget(renew, 2, 3);
    grid->addWidget(allAddresses_, 3, 0, 1, 4);
    grid->addWidget(onlyList_, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    // Column 1 stretches for the secret, while the port box stops at 100 pixels; this keeps it at
    // the left edge of the wide cell.
    grid->setAlignment(port_, Qt::AlignLeft);

    // When the secret cannot be had, the switch stays on and stays written, and the field stays
    // empty, so the next copy or switching on asks for it again.
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        settings::writeFlag(keys::remoteControl, on);
        if (on && secret_->text().isEmpty())
            showSecret();  // made at its first use
    });
    connect(port_, &QSpinBox::valueChanged, this,
            [](int value) { settings::write(keys::remotePort, QString::number(value)); });
    connect(allAddresses_, &QCheckBox::toggled, this, [](bool on) { settings::writeFlag(keys::remoteAllAddresses, on); });
    connect(onlyList_, &QCheckBox::toggled, this, [](bool on) { settings::writeFlag(keys::remoteOnlyList, on); });
    connect(copy, &QPushButton::clicked, this, &RemoteControlGroup::copySecret);
    connect(renew, &QPushButton::clicked, this, &RemoteControlGroup::makeSecret);
    // The database is asked for the secret only once the remote control is on.
    if (enabled_->isChecked())
        showSecret();
}

void RemoteControlGroup::showSecret()
{
    // An absent value means the database failed, and its last error gives the reason; the field
    // then keeps what it had.
    const std::optional<QString> secret = remote::remoteSecret(db_);
    if (!secret)
        return messages::error(this, text::noSecret + db_.lastError().text());
    secret_->setText(*secret);
}

void RemoteControlGroup::copySecret()
{
    // The field is empty while the remote control has been off since the group was built, so the
    // copy fetches the secret first. If that fails too, the second test leaves the clipboard as it
    // was.
    if (secret_->text().isEmpty())
        showSecret();
    if (!secret_->text().isEmpty())
        QGuiApplication::clipboard()->setText(secret_->text());
}

void RemoteControlGroup::makeSecret()
{
    if (!secret_->text().isEmpty() && !messages::askDestructive(this, text::renewAsk))
        return;
    // The field changes only after the new secret was obtained; after a failure it still shows the
    // former one.
    const std::optional<QString> secret = remote::newRemoteSecret(db_);
    if (!secret)
        return messages::error(this, text::noSecret + db_.lastError().text());
    secret_->setText(*secret);
}

}  // namespace quorvex
