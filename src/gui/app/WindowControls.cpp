/*
 * Builds the download window's controls: it creates the widgets, gives them their start texts and
 * states, lays them out and adds the popup menu. setupUi() does the work with small helpers that
 * each make one kind of control, and stores the pointers in Controls, through which other code
 * reaches them. No signals are connected here and the menu entries start disabled, so what a press
 * does is decided elsewhere. Widgets start without a parent and get one from the layouts and the
 * stack, which are joined to the window near the end of setupUi().
 */
#include "gui/app/WindowControls.h"

#include "core/download/RunLines.h"
#include "gui/common/ElidedLabel.h"
#include "gui/common/Named.h"
#include "gui/list/DownloadListModel.h"
#include "gui/list/DownloadListView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvex {

namespace {
// The design texts of the controls.
namespace text {
const QString listTotal = QStringLiteral("下载列表共：");
const QString checkedCount = QStringLiteral("打勾项：");
const QString selectedCount = QStringLiteral("选中项：");
const QString zero = QStringLiteral("0");
const QString check4 = QStringLiteral("下载后将被清除出列表 (打勾项才可以被下载)");
const QString command8 = QStringLiteral("切换");
const QString command3 = QStringLiteral("全部打勾");
const QString command5 = QStringLiteral("全部不打勾");
const QString command10 = QStringLiteral("特定打勾");
const QString command6 = QStringLiteral("选中项打勾");
const QString command7 = QStringLiteral("选中项不打勾");
const QString check1 = QStringLiteral("存入指定文件夹");
const QString check5 = QStringLiteral("自动创建目录树");
const QString sameName = QStringLiteral("文件名相同时：");
// The order sets the buttons' ids in choices(): 覆盖 is 0, 跳过 is 1, 重命名 is 2. Code that reads the
// choice by id or array index depends on it.
const QString option1[3] = {QStringLiteral("覆盖"), QStringLiteral("跳过"), QStringLiteral("重命名")};
const QString savedName = QStringLiteral("保存文件名称：");
const QString option5[2] = {QStringLiteral("原文件名"), QStringLiteral("链接名称")};
const QString check2 = QStringLiteral("存入『Vantro资料库』");
const QString check3 = QStringLiteral("下载前分析网址");
const QString savePath = QStringLiteral("保存路径：");
const QString image1Tip = QStringLiteral("改变保存文件的文件夹");
const QString image2Tip = QStringLiteral("打开该文件夹");
const QString downloadState = QStringLiteral("下载状态：");
const QString label5 = QStringLiteral("没有开始");
const QString downloadProgress = QStringLiteral("下载进度：");
const QString label10 = QStringLiteral("0 KB");
const QString networkResponse = QStringLiteral("网络响应：");
const QString label6 = QStringLiteral("没有连接");
const QString downloadWay = QStringLiteral("下载方式：");
const QString label14 = QStringLiteral("| 出错信息：");
const QString label2 = QStringLiteral("无");
const QString check6 = QStringLiteral("定时开始");
const QString time1Tip = QStringLiteral("按“开始下载”后，到这个时间才开始下载");
const QString command4 = QStringLiteral("保存");
const QString command4Tip = QStringLiteral("保存列表中打勾项到[Vantro下载库]");
const QString command2 = QStringLiteral("退出");
const QString command2Tip = QStringLiteral("退出该下载窗口");

const QString menu = QStringLiteral("网址");
const QString openLibrary = QStringLiteral("打开『Vantro下载库』");
const QString emptyLibrary = QStringLiteral("清空『Vantro下载库』");
const QString url = QStringLiteral("网址");
const QString urlCopy = QStringLiteral("复制");
const QString urlPaste = QStringLiteral("粘贴");
const QString urlOpen = QStringLiteral("打开");
const QString urlRepair = QStringLiteral("修理");
const QString customUrls = QStringLiteral("定制网址");
const QString batchOne = QStringLiteral("批量定制一");
const QString batchTwo = QStringLiteral("批量定制二");
const QString remove = QStringLiteral("清除");
const QString removeSelected = QStringLiteral("选中项");
const QString removeUnselected = QStringLiteral("未选中项");
const QString removeChecked = QStringLiteral("打勾项");
const QString removeUnchecked = QStringLiteral("未打勾项");
const QString removeDuplicates = QStringLiteral("重复项(名称+网址)");
const QString removeByNameLength = QStringLiteral("指定字数的链接名称项");
const QString removeAll = QStringLiteral("所有");
const QString allChecked = QStringLiteral("所有打勾项");
const QString exportList = QStringLiteral("输出清单到文件");
const QString trimNames = QStringLiteral("修整链接名称");
const QString changeFileType = QStringLiteral("修改文件类型");
const QString analyseSizes = QStringLiteral("分析文件大小");
const QString stopAnalysis = QStringLiteral("停止分析");
const QString viewAnalysis = QStringLiteral("查看分析结果");
const QString changeSkin = QStringLiteral("更换皮肤...");
const QString downloadSettings = QStringLiteral("下载设置");
const QString viewReport = QStringLiteral("查看下载报告");
const QString urlUpdate = QStringLiteral("更新网址…");
const QString findByName = QStringLiteral("名称查找...");
const QString help = QStringLiteral("帮助");
const QString about = QStringLiteral("关于...");
const QString pause = QStringLiteral("暂停");
const QString resume = QStringLiteral("继续");
}  // namespace text

// Makes a label without an object name or parent; a caller that needs the name wraps the call in
// named(), and the layout brings the parent.
QLabel* label(const QString& t)
{
    return new QLabel(t);
}

QPushButton* button(const QString& t, const char* name)
{
    return named(new QPushButton(t), name);
}

// A caption and a row of exclusive choices named prefix_0, prefix_1, ...
QHBoxLayout* choices(QWidget* window, const QString& caption, const QString* texts, QRadioButton** buttons, int count,
                     const QString& prefix, int initial)
{
    // Both rows of choices end up with the window as parent, and Qt makes radio buttons of one
    // parent exclude each other. A group for each row keeps them apart, so choosing 跳过 does not
    // clear 链接名称. The window owns the group.
    auto* group = new QButtonGroup(window);
    auto* row = new QHBoxLayout;
    row->addWidget(label(caption));
    for (int i = 0; i < count; ++i) {
        // The index goes into the name, the group id and the caller's array, so the array needs
        // room for count pointers: Option1 with count 3 gives Option1_0 to Option1_2.
        buttons[i] = named(new QRadioButton(texts[i]), prefix + QStringLiteral("_%1").arg(i));
        group->addButton(buttons[i], i);
        row->addWidget(buttons[i]);
    }
    // Needs initial to be between 0 and count - 1; with it one button is on from the start, and
    // the exclusive group then keeps exactly one on.
    buttons[initial]->setChecked(true);
    row->addStretch();
    return row;
}

// A flat button that shows an icon of the window's style. The icon is fetched once, here, so the
// window's style at this moment decides its look.
QToolButton* image(QWidget* window, QStyle::StandardPixmap icon, const QString& tip, const char* name)
{
    auto* b = named(new QToolButton, name);
    b->setIcon(window->style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    return b;
}

// Each entry starts grey. Whoever connects it also has to enable it; an entry that nobody has
// enabled cannot be chosen.
QAction* entry(QMenu* menu, const QString& t, const char* name)
{
    QAction* a = named(menu->addAction(t), name);
    a->setEnabled(false);
    return a;
}

// The menu's own action in the parent menu takes the name and the disabled state. While it is
// disabled the submenu does not open, so enabling an entry inside is not enough: menuAction() of
// the submenu has to be enabled as well.
QMenu* submenu(QMenu* menu, const QString& t, const char* name)
{
    QMenu* sub = menu->addMenu(t);
    named(sub->menuAction(), name);
    sub->menuAction()->setEnabled(false);
    return sub;
}

// Entries appear in the order of these calls, with separators between groups. The popup belongs to
// the window, and the submenus and actions belong to the menu they were added to, so Controls
// holds plain pointers and must not delete them.
void buildMenu(QWidget* window, Controls& ui)
{
    // Here the menu itself is named, unlike the submenus, whose actions carry the name.
    QMenu* m = ui.popupMenu = named(new QMenu(text::menu, window), "menuPopup");
    ui.menuPause = entry(m, text::pause, "menuPause");
    ui.menuResume = entry(m, text::resume, "menuResume");
    m->addSeparator();
    ui.menuOpenLibrary = entry(m, text::openLibrary, "menuOpenLibrary");
    ui.menuEmptyLibrary = entry(m, text::emptyLibrary, "menuEmptyLibrary");
    m->addSeparator();
    QMenu* url = ui.menuUrl = submenu(m, text::url, "menuUrl");
    ui.menuUrlCopy = entry(url, text::urlCopy, "menuUrlCopy");
    ui.menuUrlPaste = entry(url, text::urlPaste, "menuUrlPaste");
    ui.menuUrlOpen = entry(url, text::urlOpen, "menuUrlOpen");
    ui.menuUrlRepair = entry(url, text::urlRepair, "menuUrlRepair");
    ui.menuUrlUpdate = entry(url, text::urlUpdate, "menuUrlUpdate");
    QMenu* custom = ui.menuCustomUrls = submenu(m, text::customUrls, "menuCustomUrls");
    ui.menuBatchOne = entry(custom, text::batchOne, "menuBatchOne");
    ui.menuBatchTwo = entry(custom, text::batchTwo, "menuBatchTwo");
    m->addSeparator();
    QMenu* remove = ui.menuRemove = submenu(m, text::remove, "menuRemove");
    ui.menuRemoveSelected = entry(remove, text::removeSelected, "menuRemoveSelected");
    ui.menuRemoveUnselected = entry(remove, text::removeUnselected, "menuRemoveUnselected");
    remove->addSeparator();
    ui.menuRemoveChecked = entry(remove, text::removeChecked, "menuRemoveChecked");
    ui.menuRemoveUnchecked = entry(remove, text::removeUnchecked, "menuRemoveUnchecked");
    remove->addSeparator();
    ui.menuRemoveDuplicates = entry(remove, text::removeDuplicates, "menuRemoveDuplicates");
    ui.menuRemoveByNameLength = entry(remove, text::removeByNameLength, "menuRemoveByNameLength");
    ui.menuRemoveAll = entry(remove, text::removeAll, "menuRemoveAll");
    m->addSeparator();
    QMenu* checked = ui.menuAllChecked = submenu(m, text::allChecked, "menuAllChecked");
    ui.menuExportList = entry(checked, text::exportList, "menuExportList");
    checked->addSeparator();
    ui.menuTrimNames = entry(checked, text::trimNames, "menuTrimNames");
    ui.menuChangeFileType = entry(checked, text::changeFileType, "menuChangeFileType");
    checked->addSeparator();
    ui.menuAnalyseSizes = entry(checked, text::analyseSizes, "menuAnalyseSizes");
    ui.menuStopAnalysis = entry(checked, text::stopAnalysis, "menuStopAnalysis");
    ui.menuViewAnalysis = entry(checked, text::viewAnalysis, "menuViewAnalysis");
    m->addSeparator();
    ui.menuChangeSkin = entry(m, text::changeSkin, "menuChangeSkin");
    ui.menuDownloadSettings = entry(m, text::downloadSettings, "menuDownloadSettings");
    ui.menuViewReport = entry(m, text::viewReport, "menuViewReport");
    m->addSeparator();
    ui.menuFindByName = entry(m, text::findByName, "menuFindByName");
    m->addSeparator();
    ui.menuHelp = submenu(m, text::help, "menuHelp");
    ui.menuAbout = entry(ui.menuHelp, text::about, "menuAbout");
}
}  // namespace

// Meant for a window that has no layout yet, as a widget takes only one. Rows are first built as
// free layouts and joined afterwards, so the order on screen comes from the joins at the end, not
// from the order of creation. The pointers put into ui stay valid as long as the window keeps its
// children.
void setupUi(QWidget* window, Controls& ui, DownloadListModel* model, const Activity& activity)
{
    // The counter bar spans the whole width, so it needs no resize rule of its own.
    ui.Picture4 = named(new QFrame, "Picture4");
    ui.Picture4->setAutoFillBackground(true);
    ui.Label1 = named(label(text::zero), "Label1");
    ui.Label23 = named(label(text::zero), "Label23");
    ui.Label24 = named(label(text::zero), "Label24");
    ui.Check4 = named(new QCheckBox(text::check4), "Check4");
    // Setting the layout on Picture4 makes the bar the parent of its labels and of Check4.
    auto* counters = new QHBoxLayout(ui.Picture4);
    counters->setContentsMargins(8, 4, 8, 4);
    counters->addWidget(label(text::listTotal));
    counters->addWidget(ui.Label1);
    counters->addSpacing(16);
    counters->addWidget(label(text::checkedCount));
    counters->addWidget(ui.Label23);
    counters->addSpacing(16);
    counters->addWidget(label(text::selectedCount));
    counters->addWidget(ui.Label24);
    counters->addStretch();
    counters->addWidget(ui.Check4);

    ui.ListView1 = new DownloadListView(model, activity);
    // An empty page: its layout has no margins, so a widget added to it later fills the page to
    // the edges.
    ui.WebBrowser1 = named(new QWidget, "WebBrowser1");
    auto* browserLayout = new QVBoxLayout(ui.WebBrowser1);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    ui.listStack = named(new QStackedWidget, "listStack");
    // The first page added is the one shown, so the window opens with the list; index 0 is the
    // list and 1 the browser page.
    ui.listStack->addWidget(ui.ListView1);
    ui.listStack->addWidget(ui.WebBrowser1);
    ui.listStack->setMinimumHeight(120);

    ui.Command8 = button(text::command8, "Command8");
    ui.Command3 = button(text::command3, "Command3");
    ui.Command5 = button(text::command5, "Command5");
    ui.Command10 = button(text::command10, "Command10");
    ui.Command6 = button(text::command6, "Command6");
    ui.Command7 = button(text::command7, "Command7");
    auto* listButtons = new QHBoxLayout;
    // This list gives the order on screen, which does not follow the numbers in the names.
    for (QPushButton* b : {ui.Command8, ui.Command3, ui.Command5, ui.Command10, ui.Command6, ui.Command7})
        listButtons->addWidget(b);
    listButtons->addStretch();

    ui.Check1 = named(new QCheckBox(text::check1), "Check1");
    ui.Check1->setChecked(true);
    ui.Check5 = named(new QCheckBox(text::check5), "Check5");
    // The last argument is the index of the choice that is on at the start: 2 is 重命名, and 1 in the
    // row below is 链接名称.
    QHBoxLayout* sameNameRow =
        choices(window, text::sameName, text::option1, ui.Option1, 3, QStringLiteral("Option1"), 2);
    QHBoxLayout* savedNameRow =
        choices(window, text::savedName, text::option5, ui.Option5, 2, QStringLiteral("Option5"), 1);
    ui.Check2 = named(new QCheckBox(text::check2), "Check2");
    ui.Check3 = named(new QCheckBox(text::check3), "Check3");
    auto* left = new QVBoxLayout;
    auto* destinations = new QHBoxLayout;
    destinations->addWidget(ui.Check1);
    destinations->addWidget(ui.Check5);
    destinations->addStretch();
    left->addLayout(destinations);
    left->addLayout(sameNameRow);
    left->addLayout(savedNameRow);
    auto* libraryRow = new QHBoxLayout;
    libraryRow->addWidget(ui.Check2);
    libraryRow->addWidget(ui.Check3);
    libraryRow->addStretch();
    left->addLayout(libraryRow);

    ui.Combo1 = named(new QComboBox, "Combo1");
    ui.Combo1->setEditable(true);
    ui.Combo1->setInsertPolicy(QComboBox::NoInsert);  // only a chosen folder joins the history
    // Width follows the 20 characters set below and not the longest entry, so a deep folder path
    // in the list cannot widen the window.
    ui.Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.Combo1->setMinimumContentsLength(20);
    ui.Combo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.Image1 = image(window, QStyle::SP_DirOpenIcon, text::image1Tip, "Image1");
    ui.Image2 = image(window, QStyle::SP_DirLinkIcon, text::image2Tip, "Image2");
    ui.Label4 = named(label(text::downloadState), "Label4");
    ui.Label5 = named(new ElidedLabel(text::label5), "Label5");
    ui.Label3 = named(label(text::downloadProgress), "Label3");
    ui.ProgressBar1 = named(new QProgressBar, "ProgressBar1");
    ui.ProgressBar1->setTextVisible(false);
    ui.ProgressBar1->setRange(0, 100);
    ui.ProgressBar1->setValue(0);
    ui.Label10 = named(label(text::label10), "Label10");
    ui.Label6 = named(new ElidedLabel(text::label6), "Label6");
    ui.Label15 = named(label(windowtext::downloadMethod), "Label15");
    ui.Label14 = named(label(text::label14), "Label14");
    ui.Label2 = named(new ElidedLabel(text::label2), "Label2");
    for (QLabel* l : {ui.Label5, ui.Label6, ui.Label2})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long status texts never widen the window

    auto* right = new QGridLayout;
    // The caption column keeps its natural width and column 1 takes the rest, which is what gives
    // Label5 and Label6 room, as their own width hints are ignored.
    right->setColumnStretch(1, 1);
    right->addWidget(label(text::savePath), 0, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(ui.Combo1);
    folderRow->addWidget(ui.Image1);
    folderRow->addWidget(ui.Image2);
    right->addLayout(folderRow, 0, 1);
    right->addWidget(ui.Label4, 1, 0);
    right->addWidget(ui.Label5, 1, 1);
    right->addWidget(ui.Label3, 2, 0);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ui.ProgressBar1, 1);
    progressRow->addWidget(ui.Label10);
    right->addLayout(progressRow, 2, 1);
    right->addWidget(label(text::networkResponse), 3, 0);
    right->addWidget(ui.Label6, 3, 1);
    right->addWidget(label(text::downloadWay), 4, 0);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(ui.Label15);
    methodRow->addSpacing(8);
    methodRow->addWidget(ui.Label14);
    // Label2 ignores its width hint too, so the stretch gives it what the other two leave over.
    methodRow->addWidget(ui.Label2, 1);
    right->addLayout(methodRow, 4, 1);

    ui.Check6 = named(new QCheckBox(text::check6), "Check6");
    ui.Time1 = named(new QTimeEdit, "Time1");
    // Hours and minutes only; the box opens at 00:00 until another time is set.
    ui.Time1->setDisplayFormat(QStringLiteral("HH:mm"));
    ui.Time1->setToolTip(text::time1Tip);
    ui.Check6->setToolTip(text::time1Tip);
    // The caption is a constant from outside the texts above, so a new wording has to be made
    // there.
    ui.Command1 = button(startButtonCaption, "Command1");
    ui.Command4 = button(text::command4, "Command4");
    ui.Command4->setToolTip(text::command4Tip);
    ui.Command2 = button(text::command2, "Command2");
    ui.Command2->setToolTip(text::command2Tip);
    auto* bottomButtons = new QHBoxLayout;
    bottomButtons->addStretch();
    bottomButtons->addWidget(ui.Check6);
    bottomButtons->addWidget(ui.Time1);
    bottomButtons->addSpacing(8);
    bottomButtons->addWidget(ui.Command1);
    bottomButtons->addWidget(ui.Command4);
    bottomButtons->addWidget(ui.Command2);

    auto* panel = new QHBoxLayout;
    panel->addLayout(left);
    panel->addSpacing(12);
    // Extra width goes to the right half, where the path and the status texts are.
    panel->addLayout(right, 1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 8);
    // Only the list has a stretch, so extra window height goes to it and the rows below keep
    // theirs.
    body->addWidget(ui.listStack, 1);
    body->addLayout(listButtons);
    body->addLayout(panel);
    body->addLayout(bottomButtons);

    auto* outer = new QVBoxLayout(window);
    // No margin here, so the counter bar reaches the window's edges; body brings its own.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(ui.Picture4);
    // Joining body to a layout of the window makes the window the parent of the widgets in the
    // nested rows. Until then they have none; from then on the window deletes them.
    outer->addLayout(body, 1);

    buildMenu(window, ui);
}

}  // namespace quorvex
