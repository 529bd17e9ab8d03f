/*
 * Builds the settings dialog, loads it from the store and from the run-time settings, and writes
 * changes back. Check boxes, number boxes and time boxes take effect as they change; typed text is
 * stored when its box is left or the dialog closes, and the proxy group on closing only. The group
 * methods load their values before connecting the signals, so opening the dialog writes nothing
 * back. Closing by any route passes through done(), which stores what is still pending, so there
 * is no way to cancel.
 */
#include "gui/app/OptionForm.h"

#include "core/desktop/AfterRun.h"
#include "core/net/Proxy.h"
#include "core/net/Tls.h"
#include "core/settings/Settings.h"
#include "gui/app/SiteRulesDialog.h"
#include "gui/app/TypeFoldersDialog.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("设置");
const QString method = QStringLiteral("下载方式：");
const QString option1 = QStringLiteral("下载法(速度快！)");
const QString option2 = QStringLiteral("网页法(速度慢，适合特殊要求的场合)");
const QString timeout = QStringLiteral("网址和文件大小分析超时：");
const QString seconds = QStringLiteral("秒");
const QString check1 = QStringLiteral("下载的网页文件中有图片显示");
const QString check2 = QStringLiteral("全部下载结束，关闭窗口(不保存列表)");
const QString check3 = QStringLiteral("重复下载2次“无法下载”项");
const QString desktop = QStringLiteral("桌面");
const QString check4 = QStringLiteral("监视剪贴板");
const QString check4Tip = QStringLiteral("在任何程序中复制的网址（http、https、ftp）自动加入列表");
const QString command1 = QStringLiteral("关闭");
const QString afterRun = QStringLiteral("下载完成后");
const QString afterRunTip = QStringLiteral("睡眠和关机前提示 60 秒，可以取消；停止的下载之后什么也不做");
const QString afterRunCommand = QStringLiteral("命令：");
const QString afterRunCommandExample = QStringLiteral("例如 notify-send 下载完成");
const QString afterRunCommandTip =
    QStringLiteral("不经过 shell 运行，需要时写 sh -c '…'；环境变量 QUORVEX_TOTAL、QUORVEX_DOWNLOADED、QUORVEX_FAILED、"
                   "QUORVEX_NOT_DOWNLOADED 是这次下载的数目，QUORVEX_REPORT 是下载报告文件");
const QString together = QStringLiteral("同时下载");
const QString itemsAtOnce = QStringLiteral("同时下载数：");
const QString perSite = QStringLiteral("每个网站最多连接数：");
// Shown in place of the box's lowest value, not as an extra choice.
const QString perSiteNone = QStringLiteral("不限");
const QString segments = QStringLiteral("每个文件分段数：");
const QString retries = QStringLiteral("失败重试次数：");
const QString speed = QStringLiteral("限速");
const QString speedLimit = QStringLiteral("限速：");
const QString speedUnit = QStringLiteral(" KiB/s");
// Replaces the whole text of the box at its lowest value, the unit included.
const QString speedNone = QStringLiteral("不限速");
const QString speedTip = QStringLiteral("所有同时进行的下载共用这个速度");
const QString speedHours = QStringLiteral("只在此时段限速：");
const QString speedHoursTip = QStringLiteral("其余时间全速下载；开始与结束相同为全天，可跨午夜");
const QString speedHoursTo = QStringLiteral("至");
// The names a screen reader reads for the time boxes, which a check box and "至" stand beside.
const QString speedFromName = QStringLiteral("限速开始时间");
const QString speedToName = QStringLiteral("限速结束时间");
const QString keepUnfinished = QStringLiteral("未完成文件保留天数：");
const QString proxy = QStringLiteral("代理服务器");
const QString proxyNone = QStringLiteral("不使用代理服务器");
const QString proxyEnvironment = QStringLiteral("按环境变量(http_proxy 等)");
const QString proxyHttp = QStringLiteral("HTTP 代理服务器");
const QString proxySocks5 = QStringLiteral("SOCKS5 代理服务器");
const QString proxySystem = QStringLiteral("系统代理");
const QString siteRules = QStringLiteral("网站规则...");
const QString typeFolders = QStringLiteral("按类型分文件夹...");
const QString proxyHost = QStringLiteral("地址：");
const QString proxyPort = QStringLiteral("端口：");
const QString proxyUser = QStringLiteral("用户名：");
const QString proxyPassword = QStringLiteral("密码：");
const QString proxyPasswordTip = QStringLiteral("密码保存在加密的数据库中");
const QString proxyPasswordNotStored = QStringLiteral("代理服务器的密码无法保存到数据库中！");
const QString certificates = QStringLiteral("证书");
const QString certificateFile = QStringLiteral("证书文件：");
const QString certificateTip =
    QStringLiteral("另外信任此文件中的证书（PEM 或 DER），用于自己的服务器（内网、NAS）；系统的证书仍受信任");
const QString certificateBrowse = QStringLiteral("浏览...");
const QString certificateCaption = QStringLiteral("选择证书文件");
const QString certificateFilter = QStringLiteral("证书 (*.pem *.crt *.cer *.der);;所有文件 (*)");
const QString systemCertificatesOnly = QStringLiteral("只信任系统的证书");
// %1 becomes the number of certificates read from the file.
const QString certificatesAdded = QStringLiteral("另外信任 %1 个证书，系统的证书仍受信任");
}  // namespace text

// The order of the choices in the box.
const net::ProxySetup::Mode proxyModes[] = {net::ProxySetup::Mode::None, net::ProxySetup::Mode::Environment,
                                            net::ProxySetup::Mode::Http, net::ProxySetup::Mode::Socks5,
                                            net::ProxySetup::Mode::System};

}  // namespace

// Keeps a reference to runtime, which must outlive the dialog. The widgets are created here
// without a parent, before the body runs, because the group methods called there already fill and
// arrange them.
OptionForm::OptionForm(RuntimeSettings& runtime, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      runtime_(runtime), option1_(named(new QRadioButton(text::option1), "Option1")),
      option2_(named(new QRadioButton(text::option2), "Option2")), text1_(named(new QLineEdit, "Text1")),
      check1_(named(new QCheckBox(text::check1), "Check1")), check2_(named(new QCheckBox(text::check2), "Check2")),
      check3_(named(new QCheckBox(text::check3), "Check3")), check4_(named(new QCheckBox(text::check4), "Check4")),
      command1_(named(new QPushButton(text::command1), "Command1")), combo1_(named(new QComboBox, "Combo1")),
      text2_(named(new QLineEdit, "Text2")), text3_(named(new QLineEdit, "Text3")),
      text4_(named(new QLineEdit, "Text4")), text5_(named(new QLineEdit, "Text5")),
      text6_(named(new QLineEdit, "Text6")), label7_(named(new QLabel, "Label7")),
      combo2_(named(new QComboBox, "Combo2")), text8_(named(new QLineEdit, "Text8"))
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(text::caption);
    setModal(true);

    auto* methods = new QVBoxLayout;
    methods->addWidget(new QLabel(text::method));
    methods->addWidget(option1_);
    methods->addWidget(option2_);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(new QLabel(text::timeout));
    text1_->setMaximumWidth(60);
    timeoutRow->addWidget(text1_);
    timeoutRow->addWidget(new QLabel(text::seconds));
    timeoutRow->addStretch();
    auto* closeRow = new QHBoxLayout;
    auto* siteRules = named(new QPushButton(text::siteRules), "Command6");
    auto* typeFolders = named(new QPushButton(text::typeFolders), "Command7");
    // A push button in a dialog is auto-default, so Enter would press it while it has the focus.
    // With that off, Enter goes to command1_ instead.
    siteRules->setAutoDefault(false);
    typeFolders->setAutoDefault(false);
    connect(siteRules, &QPushButton::clicked, this, [this] { SiteRulesDialog(this).exec(); });
    connect(typeFolders, &QPushButton::clicked, this, [this] { TypeFoldersDialog(this).exec(); });
    closeRow->addWidget(siteRules);
    closeRow->addWidget(typeFolders);
    closeRow->addStretch();
    closeRow->addWidget(command1_);
    // Two columns: in one the dialog grew taller than a laptop's screen.
    auto* run = new QVBoxLayout;
    run->addLayout(methods);
    run->addLayout(timeoutRow);
    run->addWidget(check1_);
    run->addWidget(check2_);
    run->addWidget(check3_);
    auto* desktopGroup = named(new QGroupBox(text::desktop), "Frame1");
    auto* desktopLayout = new QVBoxLayout(desktopGroup);
    check4_->setToolTip(text::check4Tip);
    desktopLayout->addWidget(check4_);
    run->addWidget(desktopGroup);
    run->addWidget(afterRunGroup());
    run->addWidget(togetherGroup());
    run->addWidget(speedGroup());
    run->addStretch();
    groups_ = new QVBoxLayout;
    groups_->addWidget(proxyGroup());
    groups_->addWidget(certificateGroup());
    // The stretch has to stay the last item of this column: addGroup() counts on it when it works
    // out where to insert.
    groups_->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(run);
    columns->addLayout(groups_);
    // Built on the dialog, so the widgets in the layouts added to it become the dialog's children
    // and are deleted with it.
    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at the size its content asks for, so it follows when label7_ is shown or
    // hidden or a group is added, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(columns);
    layout->addLayout(closeRow);

    // Validation runs on every change, the first value from the store included.
    connect(text1_, &QLineEdit::textChanged, this, &OptionForm::validateTimeout);
    // One flag drives both buttons, so exactly one of them is on after loading.
    option1_->setChecked(runtime_.useDownloadMethod);
    option2_->setChecked(!runtime_.useDownloadMethod);
    text1_->setText(settings::read(keys::analysisTimeout));
    check1_->setChecked(runtime_.showPagePictures);
    check2_->setChecked(runtime_.closeWhenFinished);
    // The setting is a number: any value other than 0 shows as on, while a click writes 1 or 0.
    check3_->setChecked(runtime_.retryFailedTwice != 0);
    check4_->setChecked(settings::flag(keys::watchClipboard));
    // Sends the box's events through eventFilter(), which stores the time-out when the focus
    // leaves.
    text1_->installEventFilter(this);

    // Both handlers write the same flag. Clicking option2_ finds it checked and so stores false;
    // clicking a button that is already on writes the same value again.
    connect(option1_, &QRadioButton::clicked, this, [this] { runtime_.useDownloadMethod = option1_->isChecked(); });
    connect(option2_, &QRadioButton::clicked, this, [this] { runtime_.useDownloadMethod = !option2_->isChecked(); });
    connect(check1_, &QCheckBox::clicked, this, [this](bool on) { runtime_.showPagePictures = on; });
    // Kept in both places, in runtime_ and in the store, whereas check1_ and check3_ change
    // runtime_ alone and check4_ the store alone.
    connect(check2_, &QCheckBox::clicked, this, [this](bool on) {
        runtime_.closeWhenFinished = on;
        settings::writeFlag(keys::closeWhenFinished, on);
    });
    connect(check3_, &QCheckBox::clicked, this, [this](bool on) { runtime_.retryFailedTwice = on ? 1 : 0; });
    connect(check4_, &QCheckBox::clicked, this, [](bool on) { settings::writeFlag(keys::watchClipboard, on); });
    // accept() ends in done(), where the remaining boxes are stored.
    connect(command1_, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in any box closes the dialog, as it always has; it never opens the file dialog.
    command1_->setDefault(true);
}

// Builds one labelled number box for each row of a table; a further count needs only a further row
// with its key, range, label and object name.
QGroupBox* OptionForm::togetherGroup()
{
    auto* group = named(new QGroupBox(text::together), "Frame2");
    auto* grid = new QGridLayout(group);
    // The rows hold references, so nothing is copied. The lambda below captures a reference to the
    // key object itself, not to the row, and therefore stays valid after this table is gone.
    const struct {
        const SettingKey& key;
        const CountRange& range;
        const QString& label;
        const char* name;
    } rows[] = {
        {keys::itemsAtOnce, counts::itemsAtOnce, text::itemsAtOnce, "Spin1"},
        {keys::connectionsPerSite, counts::connectionsPerSite, text::perSite, "Spin2"},
        {keys::segmentsPerFile, counts::segmentsPerFile, text::segments, "Spin3"},
        {keys::retriesPerItem, counts::retriesPerItem, text::retries, "Spin4"},
        {keys::keepUnfinishedDays, counts::keepUnfinishedDays, text::keepUnfinished, "Spin5"},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* box = named(new QSpinBox, r.name);
        // Must come before setValue: a new box allows 0 to 99, so a stored 150 would be cut to 99
        // even if the real range went higher.
        box->setRange(r.range.lowest, r.range.highest);
        // The row is recognised by the address of its key. The special text stands for the lowest
        // value of the range, so it tells the truth only as long as that range begins at 0.
        if (&r.key == &keys::connectionsPerSite)
            box->setSpecialValueText(text::perSiteNone);  // 0: no cap of its own
        // Set before the signal is connected, so loading the value does not write it back.
        box->setValue(settings::number(r.key));
        // Kept at once: the next press of the start button reads it.
        connect(box, &QSpinBox::valueChanged, this,
                [&key = r.key](int value) { settings::write(key, QString::number(value)); });
        auto* label = new QLabel(r.label);
        label->setBuddy(box);  // what a screen reader calls the box
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    // The empty third column takes the spare width, which keeps the boxes next to their labels.
    grid->setColumnStretch(2, 1);
    return group;
}

// Builds the choice of what follows a run and the command line that belongs to one of the choices.
// The command box can be edited only while that choice is selected, but its text is kept when
// another one is.
QGroupBox* OptionForm::afterRunGroup()
{
    using desktop::AfterRun;
    auto* group = named(new QGroupBox(text::afterRun), "Frame7");
    // The order of the entries in the box. It can be changed freely, because each entry carries
    // its code as data and the code, not the position, is stored.
    const AfterRun actions[] = {AfterRun::Nothing, AfterRun::Quit, AfterRun::Suspend, AfterRun::PowerOff,
                                AfterRun::Command};
    for (AfterRun a : actions)
        combo2_->addItem(desktop::afterRunLabel(a), desktop::afterRunCode(a));
    combo2_->setAccessibleName(text::afterRun);
    combo2_->setToolTip(text::afterRunTip);
    text8_->setPlaceholderText(text::afterRunCommandExample);
    // Wide enough to show the whole example, with 16 pixels added to the width of its text.
    text8_->setMinimumWidth(text8_->fontMetrics().horizontalAdvance(text::afterRunCommandExample) + 16);
    text8_->setToolTip(text::afterRunCommandTip);
    const desktop::AfterRunChoice stored = desktop::storedAfterRunChoice();
    // An action that can be stored needs an entry in the list above: findData() gives -1 for an
    // unknown code, and the box would then show no choice.
    combo2_->setCurrentIndex(combo2_->findData(desktop::afterRunCode(stored.action)));
    text8_->setText(stored.command);
    // The signal is not connected yet, so the first state of the box has to be set by hand.
    text8_->setEnabled(stored.action == AfterRun::Command);
    // Kept at once: the run that ends next reads it.
    connect(combo2_, &QComboBox::currentIndexChanged, this, [this] {
        const QString code = combo2_->currentData().toString();
        settings::write(keys::afterRun, code);
        text8_->setEnabled(code == desktop::afterRunCode(AfterRun::Command));
    });
    connect(text8_, &QLineEdit::editingFinished, this, &OptionForm::storeAfterRunCommand);
    auto* label = new QLabel(text::afterRunCommand);
    label->setBuddy(text8_);
    // One row: the left column is the taller one.
    auto* row = new QHBoxLayout(group);
    row->addWidget(combo2_);
    row->addWidget(label);
    row->addWidget(text8_, 1);
    return group;
}

// Stores the command line once it can be split into words, and otherwise puts the stored one back
// and shows the reason. It runs when the box is left, on Enter and again from done().
void OptionForm::storeAfterRunCommand()
{
    const QString line = text8_->text().trimmed();
    const QString stored = settings::read(keys::afterRunCommand);
    // Makes repeated calls harmless: Enter ends the editing and also closes the dialog, and the
    // second call finds the line already stored.
    if (line == stored)
        return;
    QString why;
    // The split serves as a check only; what is stored is the line as typed, without outer spaces.
    // An empty line skips the check and is stored, which clears the command.
    if (!line.isEmpty() && !desktop::splitCommandLine(line, &why)) {
        // Put back before the message takes the focus, so that losing it stores nothing.
        text8_->setText(stored);
        messages::error(this, why);
        return;
    }
    settings::write(keys::afterRunCommand, line);
}

// Builds the speed limit and the hours it is held to. The two times stay editable and are stored
// even while the check box for the hours is off.
QGroupBox* OptionForm::speedGroup()
{
    auto* group = named(new QGroupBox(text::speed), "Frame4");
    auto* spin = named(new QSpinBox, "Spin6");
    spin->setRange(counts::speedLimit.lowest, counts::speedLimit.highest);
    spin->setSuffix(text::speedUnit);
    spin->setSpecialValueText(text::speedNone);
    spin->setToolTip(text::speedTip);
    // The values are loaded before the connections further down, so showing them stores nothing.
    spin->setValue(settings::number(keys::speedLimit));
    auto* hours = named(new QCheckBox(text::speedHours), "Check5");
    hours->setToolTip(text::speedHoursTip);
    hours->setChecked(settings::flag(keys::speedLimitHours));
    auto* from = named(new QTimeEdit(settings::timeOfDay(keys::speedLimitFrom)), "Time1");
    auto* to = named(new QTimeEdit(settings::timeOfDay(keys::speedLimitTo)), "Time2");
    // Hours and minutes only, the same form in which the times are written to the store: five past
    // seven is 07:05.
    for (QTimeEdit* t : {from, to})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    from->setAccessibleName(text::speedFromName);
    to->setAccessibleName(text::speedToName);
    // Kept at once: the next press of the start button reads them.
    connect(spin, &QSpinBox::valueChanged, this,
            [](int value) { settings::write(keys::speedLimit, QString::number(value)); });
    connect(hours, &QCheckBox::toggled, this, [](bool on) { settings::writeFlag(keys::speedLimitHours, on); });
    // Pairs each box with its key so that one loop serves both. The lambda copies the pointer to
    // the key, since this array ends with the method.
    const std::pair<QTimeEdit*, const SettingKey*> times[] = {{from, &keys::speedLimitFrom}, {to, &keys::speedLimitTo}};
    for (const auto& [box, key] : times) {
        connect(box, &QTimeEdit::timeChanged, this,
                [key = key](QTime t) { settings::write(*key, t.toString(QStringLiteral("HH:mm"))); });
    }
    auto* grid = new QGridLayout(group);
    auto* limitLabel = new QLabel(text::speedLimit);
    limitLabel->setBuddy(spin);
    auto* toLabel = new QLabel(text::speedHoursTo);
    toLabel->setBuddy(to);
    grid->addWidget(limitLabel, 0, 0);
    // Spans the three columns that hold the two times and the word between them in the row below.
    grid->addWidget(spin, 0, 1, 1, 3);
    grid->addWidget(hours, 1, 0);
    grid->addWidget(from, 1, 1);
    grid->addWidget(toLabel, 1, 2);
    grid->addWidget(to, 1, 3);
    grid->setColumnStretch(4, 1);
    return group;
}

// Builds the proxy group and loads it. Nothing typed here is stored until the dialog closes, when
// storeProxy() writes the whole group.
QWidget* OptionForm::proxyGroup()
{
    auto* group = named(new QGroupBox(text::proxy), "Frame3");
    // Must list the choices in the order of proxyModes, because the position in the box is the
    // index into that array: position 2, for example, is the HTTP proxy.
    combo1_->addItems({text::proxyNone, text::proxyEnvironment, text::proxyHttp, text::proxySocks5, text::proxySystem});
    text3_->setValidator(new QIntValidator(1, 65535, text3_));
    text3_->setMaximumWidth(60);
    text5_->setEchoMode(QLineEdit::Password);
    text5_->setToolTip(text::proxyPasswordTip);
    auto* address = new QHBoxLayout;
    address->addWidget(text2_);
    address->addWidget(new QLabel(text::proxyPort));
    address->addWidget(text3_);
    auto* form = new QFormLayout(group);
    form->addRow(combo1_);
    form->addRow(text::proxyHost, address);
    form->addRow(text::proxyUser, text4_);
    form->addRow(text::proxyPassword, text5_);

    const net::ProxySetup::Mode mode = net::modeFromText(settings::read(keys::proxyMode));
    // Turns the mode into its position, 3 for Socks5. Each mode that modeFromText() can return has
    // to be in proxyModes; one that is not found would give 5, past the last entry, and leave the
    // box without a choice.
    combo1_->setCurrentIndex(
        int(std::find(std::begin(proxyModes), std::end(proxyModes), mode) - std::begin(proxyModes)));
    text2_->setText(settings::read(keys::proxyHost));
    text3_->setText(settings::read(keys::proxyPort));
    text4_->setText(settings::read(keys::proxyUser));
    // The database is unlocked only for a proxy that has a login.
    if (!text4_->text().isEmpty())
        storedPassword_ = net::storedProxyPassword().value_or(QString());
    // storedPassword_ remembers what the box began with, and storeProxy() compares against it. If
    // the password could not be read, both are empty, so closing the dialog without touching the
    // box writes nothing over it.
    text5_->setText(storedPassword_);
    // Called by hand for the loaded choice, as the signal is connected only afterwards.
    showProxyChoice();
    connect(combo1_, &QComboBox::currentIndexChanged, this, &OptionForm::showProxyChoice);
    return group;
}

// Enables the address and login boxes only for a proxy entered here, HTTP or SOCKS5. The other
// modes just disable them, so their text survives a switch to another mode and back.
void OptionForm::showProxyChoice()
{
    // A box without a choice has index -1, which is taken as 0, the mode None.
    const net::ProxySetup::Mode mode = proxyModes[std::max(0, combo1_->currentIndex())];
    const bool ownProxy = mode == net::ProxySetup::Mode::Http || mode == net::ProxySetup::Mode::Socks5;
    for (QLineEdit* box : {text2_, text3_, text4_, text5_})
        box->setEnabled(ownProxy);
}

// Called from done() only. The boxes are written whatever the mode, so an address stays stored
// while the proxy is switched off.
void OptionForm::storeProxy()
{
    settings::write(keys::proxyMode, net::modeText(proxyModes[std::max(0, combo1_->currentIndex())]));
    // Outer spaces are dropped from the address and the port, but user name and password are kept
    // exactly as typed, since a space can belong to them.
    settings::write(keys::proxyHost, text2_->text().trimmed());
    settings::write(keys::proxyPort, text3_->text().trimmed());
    settings::write(keys::proxyUser, text4_->text());
    // Without a user name no password is kept.
    const QString password = text4_->text().isEmpty() ? QString() : text5_->text();
    // An unchanged password leaves the database alone. Clearing the user name of a proxy with a
    // password does count as a change, because the password is then taken as empty.
    if (password == storedPassword_)
        return;
    // storedPassword_ moves on only after success, so after a failure the password still counts as
    // changed and a later call tries again.
    if (net::storeProxyPassword(password))
        storedPassword_ = password;
    else
        messages::warning(this, text::proxyPasswordNotStored);
}

// Builds the box for the file of certificates, the button to choose one and the line below that
// reports on it.
QGroupBox* OptionForm::certificateGroup()
{
    auto* group = named(new QGroupBox(text::certificates), "Frame5");
    auto* label = new QLabel(text::certificateFile);
    label->setBuddy(text6_);
    text6_->setPlaceholderText(text::systemCertificatesOnly);
    text6_->setToolTip(text::certificateTip);
    text6_->setText(settings::read(keys::caCertificates));
    auto* browse = named(new QPushButton(text::certificateBrowse), "Command2");
    browse->setAutoDefault(false);
    auto* grid = new QGridLayout(group);
    grid->addWidget(label, 0, 0);
    grid->addWidget(text6_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(label7_, 1, 1, 1, 2);
    // Reads the stored path, not the box, so it can run before any signal is connected.
    showCertificates();
    connect(text6_, &QLineEdit::editingFinished, this, &OptionForm::storeCertificates);
    connect(browse, &QPushButton::clicked, this, &OptionForm::chooseCertificates);
    return group;
}

// Opens the file dialog in the folder of the current file, or in the home folder when the box is
// empty. Cancelling returns an empty name and changes nothing.
void OptionForm::chooseCertificates()
{
    const QString current = text6_->text().trimmed();
    const QString file = QFileDialog::getOpenFileName(
        this, text::certificateCaption, current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath(),
        text::certificateFilter);
    if (file.isEmpty())
        return;
    text6_->setText(file);
    // setText() does not emit editingFinished, so a chosen file has to be stored by an explicit
    // call.
    storeCertificates();
}

// Stores the path only after certificates could be read from the file; an empty path is accepted
// as it is and goes back to the system's certificates alone. What is kept is the path, not the
// content, so the file has to stay where it is.
void OptionForm::storeCertificates()
{
    const QString file = text6_->text().trimmed();
    const QString stored = settings::read(keys::caCertificates);
    // Also ends the repeated call from done(). An unchanged path is not read again here.
    if (file == stored)
        return;
    QString why;
    if (!file.isEmpty() && !net::readCertificates(file, &why)) {
        // Put back before the message takes the focus, so that losing it stores nothing.
        text6_->setText(stored);
        messages::error(this, why);
        return;
    }
    settings::write(keys::caCertificates, file);
    // Comes after the write, because the line is built from the stored path.
    showCertificates();
}

void OptionForm::showCertificates()
{
    // Without a file the box says it; the line below tells what a file adds, or why it cannot.
    const QString file = settings::read(keys::caCertificates);
    QString why;
    // The file is read anew each time, since it may have been moved or changed after its path was
    // stored.
    const std::optional<QList<QSslCertificate>> added =
        file.isEmpty() ? std::nullopt : net::readCertificates(file, &why);
    // Three cases: no file leaves the line empty and hidden, a readable file with two certificates
    // reports 2, and a file that cannot be read shows the reason.
    label7_->setText(file.isEmpty() ? QString() : added ? text::certificatesAdded.arg(added->size()) : why);
    label7_->setVisible(!file.isEmpty());
}

// Runs on each change of the text. Its own setText() emits textChanged and calls it once more;
// that second call ends at the comparison, provided validatedTimeoutText() returns its own result
// unchanged. A version that altered it again would call itself without end.
void OptionForm::validateTimeout(const QString& text)
{
    const QString valid = validatedTimeoutText(text);
    if (valid == text)
        return;
    text1_->setText(valid);
    // Selected, so the next key typed replaces the fallback rather than adding to it.
    text1_->selectAll();
}

// Needs no check of its own, because validateTimeout() has already corrected the text by the time
// it is stored.
void OptionForm::storeTimeout()
{
    settings::write(keys::analysisTimeout, text1_->text());
}

bool OptionForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text1_ && event->type() == QEvent::FocusOut)
        storeTimeout();
    // The event is passed on, not consumed, so that the box still handles losing the focus itself.
    return QDialog::eventFilter(watched, event);
}

void OptionForm::addGroup(QWidget* group)
{
    // With the two built-in groups and the stretch the count is 3, so the first added group goes
    // in at index 2 and the next at 3, in the order of the calls.
    groups_->insertWidget(groups_->count() - 1, group);  // below the others, above the stretch
}

// accept(), reject(), Escape and the window's close button all lead here, so the pending boxes are
// stored whatever the result is.
void OptionForm::done(int result)
{
    // Closing takes the focus from the box too, whichever way the dialog is closed.
    if (focusWidget() == text1_)
        storeTimeout();
    // This and the next two calls may show a message over the dialog, so they come before
    // QDialog::done(), which hides it and ends exec().
    storeProxy();
    storeCertificates();
    storeAfterRunCommand();
    QDialog::done(result);
}

}  // namespace quorvex
