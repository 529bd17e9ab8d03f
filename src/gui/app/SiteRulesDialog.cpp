/*
 * Lets the user edit the rules kept per site, in a table of all rules and a form for one of them.
 * The table works on a copy read when the dialog opens: adding, changing and removing touch that
 * copy and fill the table anew, and only accepting the dialog writes it back. The form loads a
 * rule into its boxes, checks what they say before it closes and hands back a new rule. Choice
 * boxes and enum values are tied together by position alone.
 */
#include "gui/app/SiteRulesDialog.h"

#include "core/net/Cookies.h"
#include "core/settings/Settings.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/tools/DialogParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvex {

namespace {
namespace text {
const QString caption = QStringLiteral("网站规则");
const QString add = QStringLiteral("添加...");
const QString edit = QStringLiteral("修改...");
const QString remove = QStringLiteral("删除");
const QString intro = QStringLiteral("每条规则对应一个主机（dl.example.com）或一个域名及其下所有主机（*.example.com），"
                                     "最具体的规则优先；未设置的项按“下载设置”。");
// Headings in the order in which cells() lists a row's texts; the table is built with eight
// columns, so all three have to change together.
const QStringList columns{QStringLiteral("网站"),     QStringLiteral("线路"),   QStringLiteral("浏览器标识"),
                          QStringLiteral("来源"),     QStringLiteral("cookie 文件"), QStringLiteral("连接数"),
                          QStringLiteral("分段数"), QStringLiteral("限速")};
const QString full = QStringLiteral("网站规则已满（最多 %1 条）");
const QString formCaption = QStringLiteral("网站规则－Quorvex");
const QString site = QStringLiteral("网站：");
const QString siteHint = QStringLiteral("dl.example.com 或 *.example.com");
const QString route = QStringLiteral("线路：");
// Same order as the array routes further down: the position in the box is what picks the enum
// value, so a new choice goes into both at the same place.
const QStringList routes{QStringLiteral("按下载设置"), QStringLiteral("直接连接"), QStringLiteral("代理服务器"),
                         QStringLiteral("系统代理")};
const QString userAgent = QStringLiteral("浏览器标识：");
const QString byOptions = QStringLiteral("按下载设置");
const QString referrer = QStringLiteral("来源：");
const QStringList referrers{QStringLiteral("按下载设置"), QStringLiteral("不发送"), QStringLiteral("链接所在网页"),
                            QStringLiteral("固定网址")};
const QString cookieFile = QStringLiteral("cookie 文件：");
const QString cookieHint = QStringLiteral("Netscape 格式的 cookies.txt");
const QString browse = QStringLiteral("浏览...");
const QString cookieCaption = QStringLiteral("选择 cookie 文件");
const QString cookieFilter = QStringLiteral("cookie 文件 (*.txt);;所有文件 (*)");
const QString connections = QStringLiteral("连接数：");
const QString segments = QStringLiteral("分段数：");
const QString speedLimit = QStringLiteral("限速：");
const QString speedUnit = QStringLiteral(" KiB/s");
}  // namespace text

// The order of the choices in the boxes.
const net::SiteRule::Route routes[] = {net::SiteRule::Route::Default, net::SiteRule::Route::Direct,
                                       net::SiteRule::Route::Proxy, net::SiteRule::Route::System};
const net::SiteRule::Referrer referrers[] = {net::SiteRule::Referrer::Default, net::SiteRule::Referrer::None,
                                             net::SiteRule::Referrer::Page, net::SiteRule::Referrer::Fixed};

// Position of value among the choices, used both as box index and as index into the texts:
// Route::Proxy gives 2, which is “代理服务器”. A value that is not listed gives N, one past the last
// text, so each enum value a rule can hold must be in the array.
template <typename T, std::size_t N> int indexOf(const T (&choices)[N], T value)
{
    return int(std::find(std::begin(choices), std::end(choices), value) - std::begin(choices));
}

QString countText(int count)
{
    return count == 0 ? text::byOptions : QString::number(count);
}

// One table row, in the order of text::columns. An unset agent, count or limit reads “按下载设置”, but
// an empty cookie file leaves its cell empty; a speed limit of 512 reads “512 KiB/s”.
QStringList cells(const net::SiteRule& r)
{
    const QString referrer = r.referrer == net::SiteRule::Referrer::Fixed ? r.fixedReferrer
                                                                          : text::referrers[indexOf(referrers, r.referrer)];
    return {r.site,
            text::routes[indexOf(routes, r.route)],
            r.userAgent.isEmpty() ? text::byOptions : r.userAgent,
            referrer,
            r.cookieFile,
            countText(r.connections),
            countText(r.segments),
            r.speedLimit == 0 ? text::byOptions : QString::number(r.speedLimit) + text::speedUnit};
}

// A spin box where zero stands for an item the rule does not set. Qt shows the special text only
// at the box's minimum, so the range has to begin at 0. A value above range.highest is cut to it
// by setValue(), and rule() then returns the cut value.
QSpinBox* countBox(const CountRange& range, const char* name)
{
    auto* box = named(new QSpinBox, name);
    box->setRange(0, range.highest);  // 0: the options' count
    box->setSpecialValueText(text::byOptions);
    box->setMinimumWidth(140);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}
}  // namespace

SiteRulesDialog::SiteRulesDialog(QWidget* parent)
    : QDialog(parent), rules_(net::SiteRules::read()), table_(named(new QTableWidget(0, 8), "Table1"))
{
    setObjectName(QStringLiteral("SiteRulesDialog"));
    setWindowTitle(text::caption);
    setModal(true);
    table_->setHorizontalHeaderLabels(text::columns);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(900, 260);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);  // a file shows its name, an agent its start and end
    auto* intro = new QLabel(text::intro);
    intro->setWordWrap(true);
    auto* add = named(new QPushButton(text::add), "Command1");
    auto* edit = named(new QPushButton(text::edit), "Command2");
    auto* remove = named(new QPushButton(text::remove), "Command3");
    auto* ok = named(new QPushButton(dialogparts::ok), "Command4");
    auto* cancel = named(new QPushButton(dialogparts::cancel), "Command5");
    ok->setDefault(true);
    connect(add, &QPushButton::clicked, this, &SiteRulesDialog::addRule);
    connect(edit, &QPushButton::clicked, this, &SiteRulesDialog::editRule);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &SiteRulesDialog::editRule);
    connect(remove, &QPushButton::clicked, this, &SiteRulesDialog::removeRule);
    // accept() is virtual, so this reaches SiteRulesDialog::accept() and its write; reject()
    // closes without one.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(edit);
    side->addWidget(remove);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(table_);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle);
    layout->addLayout(dialogparts::buttonRow({ok, cancel}));
    showRules();
}

// Fills the whole table from rules_, so that row n shows rules()[n]. editRule() and removeRule()
// count on that match, hence the call after a change.
void SiteRulesDialog::showRules()
{
    table_->setRowCount(int(rules_.rules().size()));
    int row = 0;
    for (const net::SiteRule& rule : rules_.rules()) {
        int column = 0;
        for (const QString& cell : cells(rule)) {
            auto* item = new QTableWidgetItem(cell);
            item->setToolTip(cell);
            table_->setItem(row, column++, item);
        }
        ++row;
    }
    // Natural widths first, then each is held between 72 and 160: a column of 40 becomes 72, one
    // of 300 becomes 160.
    table_->resizeColumnsToContents();
    // A long user agent or file is shown in part; its tip shows all of it.
    for (int column = 0; column < table_->columnCount(); ++column)
        table_->setColumnWidth(column, std::clamp(table_->columnWidth(column), 72, 160));
}

// Runs the form modally and blocks until it closes. The rule is read while the form still exists,
// and after its accept() has passed it, so callers need no check of their own.
std::optional<net::SiteRule> SiteRulesDialog::ask(const net::SiteRule& rule)
{
    SiteRuleForm form(rule, this);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.rule();
}

// The limit is tested before the form opens, so nobody fills it in for nothing. The site is not
// known that early, so a full list also refuses a rule that would replace a listed one; editRule()
// still works then.
void SiteRulesDialog::addRule()
{
    if (rules_.rules().size() >= size_t(net::siteBounds::rules)) {
        messages::warning(this, text::full.arg(net::siteBounds::rules));
        return;
    }
    if (const std::optional<net::SiteRule> rule = ask({}))
        rules_.put(*rule);  // in place of one for the same site
    showRules();
}

void SiteRulesDialog::editRule()
{
    const int row = table_->currentRow();
    // currentRow() is -1 while no cell is current, as in an empty table.
    if (row < 0 || row >= int(rules_.rules().size()))
        return;
    // A copy, not a reference: it must outlive remove(), which changes the list it came from.
    const net::SiteRule old = rules_.rules()[size_t(row)];
    const std::optional<net::SiteRule> rule = ask(old);
    if (!rule)
        return;
    // The form may have changed the site, and put() replaces only a rule for the same site.
    // Without this step, turning a.example.com into b.example.com would leave both in the list.
    rules_.remove(old.site);
    rules_.put(*rule);
    showRules();
}

void SiteRulesDialog::removeRule()
{
    const int row = table_->currentRow();
    if (row < 0 || row >= int(rules_.rules().size()))
        return;
    rules_.remove(rules_.rules()[size_t(row)].site);
    showRules();
}

// The one place where the dialog stores its copy. Writing comes first, so it is done by the time
// exec() returns to the caller.
void SiteRulesDialog::accept()
{
    rules_.write();
    QDialog::accept();
}

SiteRuleForm::SiteRuleForm(const net::SiteRule& rule, QWidget* parent)
    : QDialog(parent), site_(named(new QLineEdit(rule.site), "Text1")), route_(named(new QComboBox, "Combo1")),
      userAgent_(named(new QLineEdit(rule.userAgent), "Text2")), referrer_(named(new QComboBox, "Combo2")),
      fixedReferrer_(named(new QLineEdit(rule.fixedReferrer), "Text3")),
      cookieFile_(named(new QLineEdit(rule.cookieFile), "Text4")),
      connections_(countBox(counts::connectionsPerSite, "Spin1")), segments_(countBox(counts::segmentsPerFile, "Spin2")),
      speedLimit_(countBox(counts::speedLimit, "Spin3")), problem_(named(new QLabel, "Label1"))
{
    setObjectName(QStringLiteral("SiteRuleForm"));
    setWindowTitle(text::formCaption);
    setModal(true);
    site_->setPlaceholderText(text::siteHint);
    route_->addItems(text::routes);
    route_->setCurrentIndex(indexOf(routes, rule.route));
    userAgent_->setPlaceholderText(text::byOptions);
    referrer_->addItems(text::referrers);
    referrer_->setCurrentIndex(indexOf(referrers, rule.referrer));
    fixedReferrer_->setPlaceholderText(QStringLiteral("https://"));
    cookieFile_->setPlaceholderText(text::cookieHint);
    connections_->setValue(rule.connections);
    segments_->setValue(rule.segments);
    speedLimit_->setSuffix(text::speedUnit);
    speedLimit_->setValue(rule.speedLimit);
    for (QLineEdit* box : {site_, userAgent_, fixedReferrer_, cookieFile_})
        box->setMinimumWidth(360);
    problem_->setStyleSheet(QStringLiteral("color: #c00000"));
    problem_->setWordWrap(true);
    problem_->hide();
    auto* browse = named(new QPushButton(text::browse), "Command3");
    auto* ok = named(new QPushButton(dialogparts::ok), "Command1");
    auto* cancel = named(new QPushButton(dialogparts::cancel), "Command2");
    ok->setDefault(true);
    // Connected after setCurrentIndex() above, so the rule's own choice does not reach the slot;
    // the call at the end of the constructor sets the first state.
    connect(referrer_, &QComboBox::currentIndexChanged, this, &SiteRuleForm::showReferrerChoice);
    connect(browse, &QPushButton::clicked, this, &SiteRuleForm::chooseCookieFile);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* referrerRow = new QHBoxLayout;
    referrerRow->addWidget(referrer_);
    referrerRow->addWidget(fixedReferrer_, 1);
    auto* cookieRow = new QHBoxLayout;
    cookieRow->addWidget(cookieFile_, 1);
    cookieRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(text::site, site_);
    form->addRow(text::route, route_);
    form->addRow(text::userAgent, userAgent_);
    form->addRow(text::referrer, referrerRow);
    form->addRow(text::cookieFile, cookieRow);
    form->addRow(text::connections, connections_);
    form->addRow(text::segments, segments_);
    form->addRow(text::speedLimit, speedLimit_);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addLayout(dialogparts::buttonRow({ok, cancel}));
    showReferrerChoice();
}

// The box is disabled, not emptied: the address is there again if the user goes back to the fixed
// choice, while rule() leaves it out in between.
void SiteRuleForm::showReferrerChoice()
{
    // currentIndex() is -1 when nothing is chosen; that counts as the first choice, Default.
    fixedReferrer_->setEnabled(referrers[std::max(0, referrer_->currentIndex())] == net::SiteRule::Referrer::Fixed);
}

void SiteRuleForm::chooseCookieFile()
{
    const QString file = QFileDialog::getOpenFileName(this, text::cookieCaption, cookieFile_->text(), text::cookieFilter);
    if (!file.isEmpty())
        cookieFile_->setText(file);
}

net::SiteRule SiteRuleForm::rule() const
{
    net::SiteRule r;
    // Where siteOf() gives nothing, the typed text is passed on as it is, so that ruleProblem()
    // judges it instead of an empty site.
    r.site = net::siteOf(site_->text()).value_or(site_->text());
    r.route = routes[std::max(0, route_->currentIndex())];
    r.userAgent = userAgent_->text();
    r.referrer = referrers[std::max(0, referrer_->currentIndex())];
    // The fixed address counts only where it is asked for.
    if (r.referrer == net::SiteRule::Referrer::Fixed)
        r.fixedReferrer = fixedReferrer_->text().trimmed();
    r.cookieFile = cookieFile_->text().trimmed();
    r.connections = connections_->value();
    r.segments = segments_->value();
    r.speedLimit = speedLimit_->value();
    return r;
}

// Closes the form only when the rule has no problem; otherwise the first reason found is shown and
// the boxes keep their contents for another try.
void SiteRuleForm::accept()
{
    const net::SiteRule r = rule();
    std::optional<QString> why = net::ruleProblem(r);
    QString cookieProblem;
    // The file is read only when the rule itself is in order and names one. What it holds is not
    // kept here; reading it just shows whether it can be used, and cookieProblem carries the
    // reason if not.
    if (!why && !r.cookieFile.isEmpty() && !net::CookieJar::read(r.cookieFile, &cookieProblem))
        why = cookieProblem;
    if (why) {
        problem_->setText(*why);
        problem_->show();
        return;
    }
    QDialog::accept();
}

}  // namespace quorvex
