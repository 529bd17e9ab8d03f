#include "app/DownLoadWebFiles.h"

#include "app/AnimatedCursor.h"
#include "app/OptionForm.h"
#include "app/SaveFolder.h"
#include "download/DownloadEngine.h"
#include "download/Paths.h"
#include "download/sizeOK.h"
#include "list/DownloadListModel.h"
#include "list/DownloadListView.h"
#include "list/Paste.h"
#include "settings/SaveHistory.h"
#include "store/DownloadLibrary.h"
#include "store/DownloadLibraryCommands.h"
#include "store/Form_SelArticalType.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

// The resources live in a static library; nothing would pull them in otherwise.
static void initResources()
{
    Q_INIT_RESOURCE(quorvex);
}

namespace quorvex {

DownLoadWebFiles* listOwner = nullptr;

namespace {
// Every user text of the window.
namespace text {
const QString caption = QStringLiteral("Quorvex－Vantro外部下载");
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
const QString downloadMethod = QStringLiteral("下载法");
const QString webpageMethod = QStringLiteral("网页法");
const QString label14 = QStringLiteral("| 出错信息：");
const QString label2 = QStringLiteral("无");
const QString command4 = QStringLiteral("保存");
const QString command4Tip = QStringLiteral("保存列表中打勾项到[Vantro下载库]");
const QString command2 = QStringLiteral("退出");
const QString command2Tip = QStringLiteral("退出该下载窗口");

const QString skinMissing = QStringLiteral("界面皮肤文件丢失，您需要重新设置软件皮肤！");
const QString exitRefused = QStringLiteral("请先停止下载方可退出！");
const QString closeRefused = QStringLiteral("请先停止下载和分析方可退出！");
const QString stopFirst = QStringLiteral("请先停止下载！");
const QString folderFailed = QStringLiteral("创建文件夹出错！");
const QString choosePrompt = QStringLiteral("请选择要浏览的文件夹:");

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
const QString findByName = QStringLiteral("名称查找...");
const QString help = QStringLiteral("帮助");
const QString about = QStringLiteral("关于...");
const QString aboutTitle = QStringLiteral("关于");
const QString aboutText = QStringLiteral("Quorvex－Vantro外部下载\n版本 ") + QStringLiteral(QUORVEX_VERSION);
}  // namespace text

const QString skinFilter = QStringLiteral("*.skn");
const QString defaultSkinName = QStringLiteral("quorvex.skn");
const QString defaultSkinResource = QStringLiteral(":/quorvex/quorvex.skn");
const QString historyName = QStringLiteral("SaveList.dat");
const QString cursorName = QStringLiteral("body.ani");
const QSize designSize(713, 391);

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// The browser pane runs silent: pages cannot raise dialogs or fill a log.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};
}  // namespace

DownLoadWebFiles::DownLoadWebFiles(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      model_(std::make_unique<DownloadListModel>(list)), cursor_(new AnimatedCursor(this))
{
    initResources();
    setObjectName(QStringLiteral("DownLoadWebFiles"));
    setWindowTitle(text::caption);
    setWindowIcon(QIcon(QStringLiteral(":/quorvex/quorvex.png")));
    setAttribute(Qt::WA_StyledBackground);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(p);
    setAutoFillBackground(true);

    buildControls();
    buildMenu();
    resize(sizeHint().expandedTo(designSize));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    startUp();

    engine_ = std::make_unique<DownloadEngine>(*this, list, activity, runtime, db, tempFileName);
    connect(ui.Command1, &QPushButton::pressed, this, [this] { run().resetRetryCount(); });
    connect(ui.Command1, &QPushButton::clicked, this, [this] { run().press(); });
}

Transfer& DownLoadWebFiles::transfer()
{
    return engine_->transfer;
}

DownloadRun& DownLoadWebFiles::run()
{
    return engine_->run;
}

DownLoadWebFiles::~DownLoadWebFiles()
{
    if (listOwner == this)
        listOwner = nullptr;
}

void DownLoadWebFiles::buildControls()
{
    auto label = [](const QString& t) { return new QLabel(t); };

    // The counter bar spans the whole width, so it needs no resize rule of its own.
    ui.Picture4 = named(new QFrame, QStringLiteral("Picture4"));
    ui.Picture4->setAutoFillBackground(true);
    ui.Label1 = named(label(text::zero), QStringLiteral("Label1"));
    ui.Label23 = named(label(text::zero), QStringLiteral("Label23"));
    ui.Label24 = named(label(text::zero), QStringLiteral("Label24"));
    ui.Check4 = named(new QCheckBox(text::check4), QStringLiteral("Check4"));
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

    ui.ListView1 = new DownloadListView(model_.get(), activity);
    ui.WebBrowser1 = named(new QWidget, QStringLiteral("WebBrowser1"));
    auto* browserLayout = new QVBoxLayout(ui.WebBrowser1);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    ui.listStack = named(new QStackedWidget, QStringLiteral("listStack"));
    ui.listStack->addWidget(ui.ListView1);
    ui.listStack->addWidget(ui.WebBrowser1);
    ui.listStack->setMinimumHeight(120);

    auto button = [](const QString& t, const char* name) {
        return named(new QPushButton(t), QString::fromLatin1(name));
    };
    ui.Command8 = button(text::command8, "Command8");
    ui.Command3 = button(text::command3, "Command3");
    ui.Command5 = button(text::command5, "Command5");
    ui.Command10 = button(text::command10, "Command10");
    ui.Command6 = button(text::command6, "Command6");
    ui.Command7 = button(text::command7, "Command7");
    auto* listButtons = new QHBoxLayout;
    for (QPushButton* b : {ui.Command8, ui.Command3, ui.Command5, ui.Command10, ui.Command6, ui.Command7})
        listButtons->addWidget(b);
    listButtons->addStretch();

    ui.Check1 = named(new QCheckBox(text::check1), QStringLiteral("Check1"));
    ui.Check1->setChecked(true);
    ui.Check5 = named(new QCheckBox(text::check5), QStringLiteral("Check5"));
    // A caption and a row of exclusive choices named prefix_0, prefix_1, ...
    auto choices = [this, &label](const QString& caption, const QString* texts, QRadioButton** buttons, int count,
                                  const QString& prefix, int initial) {
        auto* group = new QButtonGroup(this);
        auto* row = new QHBoxLayout;
        row->addWidget(label(caption));
        for (int i = 0; i < count; ++i) {
            buttons[i] = named(new QRadioButton(texts[i]), prefix + QStringLiteral("_%1").arg(i));
            group->addButton(buttons[i], i);
            row->addWidget(buttons[i]);
        }
        buttons[initial]->setChecked(true);
        row->addStretch();
        return row;
    };
    QHBoxLayout* sameNameRow = choices(text::sameName, text::option1, ui.Option1, 3, QStringLiteral("Option1"), 2);
    QHBoxLayout* savedNameRow = choices(text::savedName, text::option5, ui.Option5, 2, QStringLiteral("Option5"), 1);
    ui.Check2 = named(new QCheckBox(text::check2), QStringLiteral("Check2"));
    ui.Check3 = named(new QCheckBox(text::check3), QStringLiteral("Check3"));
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

    ui.Combo1 = named(new QComboBox, QStringLiteral("Combo1"));
    ui.Combo1->setEditable(true);
    ui.Combo1->setInsertPolicy(QComboBox::NoInsert);  // only a chosen folder joins the history
    ui.Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.Combo1->setMinimumContentsLength(20);
    ui.Combo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto image = [this](QStyle::StandardPixmap icon, const QString& tip, const char* name) {
        auto* b = named(new QToolButton, QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setToolTip(tip);
        return b;
    };
    ui.Image1 = image(QStyle::SP_DirOpenIcon, text::image1Tip, "Image1");
    ui.Image2 = image(QStyle::SP_DirLinkIcon, text::image2Tip, "Image2");
    ui.Label5 = named(label(text::label5), QStringLiteral("Label5"));
    ui.ProgressBar1 = named(new QProgressBar, QStringLiteral("ProgressBar1"));
    ui.ProgressBar1->setTextVisible(false);
    ui.ProgressBar1->setRange(0, 100);
    ui.ProgressBar1->setValue(0);
    ui.Label10 = named(label(text::label10), QStringLiteral("Label10"));
    ui.Label6 = named(label(text::label6), QStringLiteral("Label6"));
    ui.Label15 = named(label(text::downloadMethod), QStringLiteral("Label15"));
    ui.Label14 = named(label(text::label14), QStringLiteral("Label14"));
    ui.Label2 = named(label(text::label2), QStringLiteral("Label2"));
    for (QLabel* l : {ui.Label5, ui.Label6, ui.Label2})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long status texts never widen the window

    auto* right = new QGridLayout;
    right->setColumnStretch(1, 1);
    right->addWidget(label(text::savePath), 0, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(ui.Combo1);
    folderRow->addWidget(ui.Image1);
    folderRow->addWidget(ui.Image2);
    right->addLayout(folderRow, 0, 1);
    right->addWidget(label(text::downloadState), 1, 0);
    right->addWidget(ui.Label5, 1, 1);
    right->addWidget(label(text::downloadProgress), 2, 0);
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
    methodRow->addWidget(ui.Label2, 1);
    right->addLayout(methodRow, 4, 1);

    ui.Command1 = button(startButtonCaption, "Command1");
    ui.Command4 = button(text::command4, "Command4");
    ui.Command4->setToolTip(text::command4Tip);
    ui.Command2 = button(text::command2, "Command2");
    ui.Command2->setToolTip(text::command2Tip);
    auto* bottomButtons = new QHBoxLayout;
    bottomButtons->addStretch();
    bottomButtons->addWidget(ui.Command1);
    bottomButtons->addWidget(ui.Command4);
    bottomButtons->addWidget(ui.Command2);

    auto* panel = new QHBoxLayout;
    panel->addLayout(left);
    panel->addSpacing(12);
    panel->addLayout(right, 1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 8);
    body->addWidget(ui.listStack, 1);
    body->addLayout(listButtons);
    body->addLayout(panel);
    body->addLayout(bottomButtons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(ui.Picture4);
    outer->addLayout(body, 1);

    connect(ui.Command8, &QPushButton::clicked, this, &DownLoadWebFiles::switchClicked);
    const std::pair<QPushButton*, std::function<void()>> checkCommands[] = {
        {ui.Command3, [this] { list.setAllChecks(true); }},
        {ui.Command5, [this] { list.setAllChecks(false); }},
        {ui.Command6, [this] { list.setSelectedChecks(true); }},
        {ui.Command7, [this] { list.setSelectedChecks(false); }},
    };
    for (const auto& [command, change] : checkCommands) {
        connect(command, &QPushButton::clicked, this, [this, change] {
            change();
            数据显示();
        });
    }
    connect(ui.Command2, &QPushButton::clicked, this, &DownLoadWebFiles::exitClicked);
    connect(ui.Command4, &QPushButton::clicked, this, [this] { library().save(); });
    connect(ui.Check1, &QCheckBox::clicked, this, &DownLoadWebFiles::destinationFolderClicked);
    connect(ui.Check2, &QCheckBox::clicked, this, &DownLoadWebFiles::destinationLibraryClicked);
    connect(ui.Image1, &QToolButton::clicked, this, &DownLoadWebFiles::chooseSaveFolder);
    connect(ui.Image2, &QToolButton::clicked, this, &DownLoadWebFiles::openSaveFolder);
    connect(ui.ListView1, &DownloadListView::menuRequested, this,
            [this](const QPoint& at) { ui.popupMenu->popup(at); });
    connect(ui.ListView1, &DownloadListView::clickApplied, this, [this] { 数据显示(); });
    connect(ui.ListView1, &DownloadListView::listDoubleClicked, this, &DownLoadWebFiles::listDoubleClicked);
    connect(ui.ListView1, &DownloadListView::textsDropped, this, &DownLoadWebFiles::addPastedUrls);
}

void DownLoadWebFiles::buildMenu()
{
    ui.popupMenu = named(new QMenu(text::menu, this), QStringLiteral("menuPopup"));
    // Entries whose commands are not part of this window yet stay disabled.
    auto entry = [](QMenu* menu, const QString& t, const char* name, bool enabled) {
        QAction* a = menu->addAction(t);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    auto submenu = [](QMenu* menu, const QString& t, const char* name, bool enabled) {
        QMenu* sub = menu->addMenu(t);
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        sub->menuAction()->setEnabled(enabled);
        return sub;
    };
    QMenu* m = ui.popupMenu;
    connect(entry(m, text::openLibrary, "menuOpenLibrary", true), &QAction::triggered, this,
            [this] { library().open(); });
    connect(entry(m, text::emptyLibrary, "menuEmptyLibrary", true), &QAction::triggered, this,
            [this] { library().empty(); });
    m->addSeparator();
    QMenu* url = submenu(m, text::url, "menuUrl", false);
    entry(url, text::urlCopy, "menuUrlCopy", false);
    entry(url, text::urlPaste, "menuUrlPaste", false);
    entry(url, text::urlOpen, "menuUrlOpen", false);
    entry(url, text::urlRepair, "menuUrlRepair", false);
    QMenu* custom = submenu(m, text::customUrls, "menuCustomUrls", false);
    entry(custom, text::batchOne, "menuBatchOne", false);
    entry(custom, text::batchTwo, "menuBatchTwo", false);
    m->addSeparator();
    QMenu* remove = submenu(m, text::remove, "menuRemove", false);
    entry(remove, text::removeSelected, "menuRemoveSelected", false);
    entry(remove, text::removeUnselected, "menuRemoveUnselected", false);
    remove->addSeparator();
    entry(remove, text::removeChecked, "menuRemoveChecked", false);
    entry(remove, text::removeUnchecked, "menuRemoveUnchecked", false);
    remove->addSeparator();
    entry(remove, text::removeDuplicates, "menuRemoveDuplicates", false);
    entry(remove, text::removeByNameLength, "menuRemoveByNameLength", false);
    entry(remove, text::removeAll, "menuRemoveAll", false);
    m->addSeparator();
    QMenu* checked = submenu(m, text::allChecked, "menuAllChecked", false);
    entry(checked, text::exportList, "menuExportList", false);
    checked->addSeparator();
    entry(checked, text::trimNames, "menuTrimNames", false);
    entry(checked, text::changeFileType, "menuChangeFileType", false);
    checked->addSeparator();
    entry(checked, text::analyseSizes, "menuAnalyseSizes", false);
    entry(checked, text::stopAnalysis, "menuStopAnalysis", false);
    entry(checked, text::viewAnalysis, "menuViewAnalysis", false);
    m->addSeparator();
    connect(entry(m, text::changeSkin, "menuChangeSkin", true), &QAction::triggered, this,
            &DownLoadWebFiles::changeSkin);
    connect(entry(m, text::downloadSettings, "menuDownloadSettings", true), &QAction::triggered, this,
            &DownLoadWebFiles::showOptions);
    m->addSeparator();
    entry(m, text::findByName, "menuFindByName", false);
    m->addSeparator();
    QMenu* help = submenu(m, text::help, "menuHelp", true);
    connect(entry(help, text::about, "menuAbout", true), &QAction::triggered, this, &DownLoadWebFiles::showAbout);
}

void DownLoadWebFiles::startUp()
{
    // Every step is tried; the last failure is told once at the end.
    std::optional<StepFailure> last;
    auto attempt = [&last](std::optional<StepFailure> failure) {
        if (failure)
            last = std::move(failure);
    };
    // 1: the browser pane is made, silent, on first use, so start-up stays fast.
    runtime.closeWhenFinished = settings::closeWhenFinished();
    tempFileName = newTempFileName();
    activity.stopAnalysis = true;
    // 5, 6: the menu is a pop-up only; the list view sets up its own look.
    productFolder = settings::productFolder();
    attempt(applyStartupSkin());
    attempt(openDatabase());
    saveFolder_ = settings::saveFolder();
    fillFolderBox();
    list.clearColumn(StateColumn);
    list.clearColumn(SizeColumn);
    loadCursor();
    attempt(loadTransitionList());
    ui.Label15->setText(text::downloadMethod);
    runtime.useDownloadMethod = true;
    runtime.showPagePictures = true;
    bringListToFront();
    if (last)
        showError(QString::number(last->code) + last->description);
}

std::optional<DownLoadWebFiles::StepFailure> DownLoadWebFiles::applyStartupSkin()
{
    // A first start gets the default skin; a product folder named in the settings is never written to.
    const QString defaultSkin = productFolder + defaultSkinName;
    if (settings::isDefaultProductFolder(productFolder) && !QFileInfo::exists(defaultSkin) &&
        QDir().mkpath(productFolder) && QFile::copy(defaultSkinResource, defaultSkin))
        QFile::setPermissions(defaultSkin, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString path = settings::skinPath();
    if (!fileExists(path)) {
        showWarning(text::skinMissing);
        return std::nullopt;
    }
    return applySkin(path);
}

std::optional<DownLoadWebFiles::StepFailure> DownLoadWebFiles::applySkin(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return StepFailure{int(file.error()), file.errorString()};
    setStyleSheet(QString::fromUtf8(file.readAll()));
    return std::nullopt;
}

std::optional<DownLoadWebFiles::StepFailure> DownLoadWebFiles::openDatabase()
{
    if (db.openFromSettings())
        return std::nullopt;
    return StepFailure{db.lastError().code, db.lastError().description};
}

std::optional<DownLoadWebFiles::StepFailure> DownLoadWebFiles::loadTransitionList()
{
    // Without a database there is nothing to take over; its failure has been noted already.
    if (!db.isOpen())
        return std::nullopt;
    const bool loaded =
        store::loadTransitionList(db, list, [this](int value, int maximum) { showLoadProgress(value, maximum); });
    数据显示();
    if (loaded)
        return std::nullopt;
    return StepFailure{db.lastError().code, db.lastError().description};
}

void DownLoadWebFiles::closeDatabase()
{
    db.close();
}

void DownLoadWebFiles::addPastedUrls(const QStringList& texts)
{
    for (const QString& text : texts)
        pasteUrl(list, text);
    数据显示();
}

void DownLoadWebFiles::showLoadProgress(int value, int maximum)
{
    setProgressMaximum(maximum);
    setProgressValue(value);
    ui.ProgressBar1->repaint();
}

DownloadLibraryCommands& DownLoadWebFiles::library()
{
    if (!library_) {
        library_ = std::make_unique<DownloadLibraryCommands>(this, db, list);
        library_->refreshCounts = [this] { 数据显示(); };
        library_->progress = [this](int value, int maximum) { showLoadProgress(value, maximum); };
    }
    return *library_;
}

void DownLoadWebFiles::fillFolderBox()
{
    if (const std::optional<QStringList> history = loadSaveHistory(settings::programFolder() + historyName)) {
        ui.Combo1->clear();
        ui.Combo1->addItems(*history);
    }
    ui.Combo1->setEditText(saveFolder_);
    fitDropDownWidth(ui.Combo1);
}

void DownLoadWebFiles::loadCursor()
{
    QString path = settings::programFolder() + cursorName;
    if (!fileExists(path))
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + cursorName;
    if (cursor_->load(path))
        cursor_->attach({this, ui.ListView1});
}

void DownLoadWebFiles::数据显示()
{
    const DownloadList::Counts c = list.counts();
    ui.Label1->setText(QString::number(c.total));
    ui.Label23->setText(QString::number(c.checked));
    ui.Label24->setText(QString::number(c.selected));
}

QWebEngineView* DownLoadWebFiles::browser()
{
    if (!browser_) {
        browser_ = named(new QWebEngineView(ui.WebBrowser1), QStringLiteral("WebBrowser1View"));
        browser_->setPage(new SilentPage(QWebEngineProfile::defaultProfile(), browser_));
        ui.WebBrowser1->layout()->addWidget(browser_);
        browser_->setUrl(QUrl(QStringLiteral("about:blank")));
    }
    return browser_;
}

void DownLoadWebFiles::bringListToFront()
{
    ui.listStack->setCurrentWidget(ui.ListView1);
    browserInFront = false;
}

void DownLoadWebFiles::bringBrowserToFront()
{
    browser();
    ui.listStack->setCurrentWidget(ui.WebBrowser1);
    browserInFront = true;
}

void DownLoadWebFiles::switchClicked()
{
    if (browserInFront)
        bringListToFront();
    else
        bringBrowserToFront();
}

void DownLoadWebFiles::listDoubleClicked()
{
    const int current = list.currentIndex();
    if (list.count() == 0 || current == 0 || !list.item(current).selected)
        return;
    browser()->setUrl(QUrl(list.item(current).url()));
    bringBrowserToFront();
}

void DownLoadWebFiles::changeSkin()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), productFolder, skinFilter);
    if (file.isEmpty() || applySkin(file))
        return;
    settings::write(keys::skin, file);
    update();
}

void DownLoadWebFiles::showOptions()
{
    OptionForm form(runtime, this);
    form.exec();
    ui.Label15->setText(runtime.useDownloadMethod ? text::downloadMethod : text::webpageMethod);
}

void DownLoadWebFiles::showAbout()
{
    QMessageBox::about(this, text::aboutTitle, text::aboutText);
}

void DownLoadWebFiles::destinationFolderClicked()
{
    if (!ui.Check1->isChecked() && !ui.Check2->isChecked())
        ui.Check2->setChecked(true);
    const bool on = ui.Check1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui.Combo1, ui.Image1, ui.Image2})
        w->setEnabled(on);
}

void DownLoadWebFiles::destinationLibraryClicked()
{
    if (ui.Command1->text() == stopButtonCaption) {
        showError(text::stopFirst);
        return;
    }
    if (!ui.Check1->isChecked() && !ui.Check2->isChecked()) {
        ui.Check1->setChecked(true);
        destinationFolderClicked();
    }
}

void DownLoadWebFiles::chooseSaveFolder()
{
    QString folder = withSlash(browseForFolder(this, ui.Combo1->currentText(), text::choosePrompt));
    folder = makeFolderTree(folder);
    ui.Combo1->setEditText(folder);
    if (folder.isEmpty()) {
        showError(text::folderFailed);
        ui.Combo1->setFocus();
        return;
    }
    saveFolder_ = folder;
    settings::write(keys::saveFolder, folder);
    ui.Combo1->addItem(folder.trimmed());
    QStringList entries;
    for (int i = 0; i < ui.Combo1->count(); ++i)
        entries << ui.Combo1->itemText(i);
    storeSaveHistory(entries, settings::programFolder() + historyName);
}

void DownLoadWebFiles::openSaveFolder()
{
    if (QFileInfo(saveFolder_).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(saveFolder_));
}

void DownLoadWebFiles::exitClicked()
{
    if (activity.isDownloading) {
        showError(text::exitRefused);
        return;
    }
    exitRequested = true;
    close();
}

void DownLoadWebFiles::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (activity.busy()) {
        showError(text::closeRefused);
        return;
    }
    if (exitRequested) {
        cleanUp();
        event->accept();
    }
    // The close box ends the program at once, without the clean-up.
    QCoreApplication::quit();
}

void DownLoadWebFiles::cleanUp()
{
    cancelTransfers();
    activity.isDownloading = false;
    setEnabled(false);
    cursor_->restore();
    hide();
    const QString skin = settings::read(keys::skin, withSlash(settings::productFolder()) + defaultSkinName);
    if (fileExists(skin))
        setStyleSheet(QString());
    const QString temporary = ui.Combo1->currentText() + tempFileName;
    if (fileExists(temporary))
        QFile::remove(temporary);
    listOwner = nullptr;
    closeDatabase();
}

void DownLoadWebFiles::cancelTransfers()
{
    stopAnalysis();
    transfer().cancel();
}

void DownLoadWebFiles::mousePressEvent(QMouseEvent* event)
{
    // Pressing the window's own background moves the window, as its caption bar would.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()) && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DownLoadWebFiles::setStatusLine(const QString& t)
{
    ui.Label5->setText(t);
}

void DownLoadWebFiles::setConnectionLine(const QString& t)
{
    ui.Label6->setText(t);
}

void DownLoadWebFiles::setSizeLine(const QString& t)
{
    ui.Label10->setText(t);
}

void DownLoadWebFiles::setErrorLine(const QString& t)
{
    ui.Label2->setText(t);
}

void DownLoadWebFiles::setCaption(const QString& t)
{
    setWindowTitle(t);
}

void DownLoadWebFiles::setProgressMaximum(qint64 maximum)
{
    // The bar counts in int: larger sizes are shown in steps of progressScale_ bytes.
    maximum = std::max<qint64>(maximum, 0);
    progressScale_ = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    ui.ProgressBar1->setMaximum(int(maximum / progressScale_));
}

void DownLoadWebFiles::setProgressValue(qint64 value)
{
    ui.ProgressBar1->setValue(int(std::clamp<qint64>(value / progressScale_, 0, ui.ProgressBar1->maximum())));
}

QString DownLoadWebFiles::folderBoxText() const
{
    return ui.Combo1->currentText();
}

void DownLoadWebFiles::setFolderBoxText(const QString& t)
{
    ui.Combo1->setEditText(t);
}

void DownLoadWebFiles::focusFolderBox()
{
    ui.Combo1->setFocus();
}

bool DownLoadWebFiles::storeInFolder() const
{
    return ui.Check1->isChecked();
}

bool DownLoadWebFiles::storeInInfoLibrary() const
{
    return ui.Check2->isChecked();
}

bool DownLoadWebFiles::analyseFirst() const
{
    return ui.Check3->isChecked();
}

bool DownLoadWebFiles::removeAfterDownload() const
{
    return ui.Check4->isChecked();
}

bool DownLoadWebFiles::createTree() const
{
    return ui.Check5->isChecked();
}

ClashPolicy DownLoadWebFiles::clashPolicy() const
{
    if (ui.Option1[0]->isChecked())
        return ClashPolicy::Overwrite;
    return ui.Option1[1]->isChecked() ? ClashPolicy::Skip : ClashPolicy::Rename;
}

NameSource DownLoadWebFiles::nameSource() const
{
    return ui.Option5[0]->isChecked() ? NameSource::FileName : NameSource::LinkName;
}

QString DownLoadWebFiles::startCaption() const
{
    return ui.Command1->text();
}

void DownLoadWebFiles::setStartCaption(const QString& t)
{
    ui.Command1->setText(t);
    ui.Command1->repaint();
}

bool DownLoadWebFiles::askYesNo(const QString& question)
{
    return QMessageBox::question(this, text::caption, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void DownLoadWebFiles::showError(const QString& t)
{
    QMessageBox::critical(this, text::caption, t);
}

void DownLoadWebFiles::showInformation(const QString& t)
{
    QMessageBox::information(this, text::caption, t);
}

void DownLoadWebFiles::showWarning(const QString& t)
{
    QMessageBox::warning(this, text::caption, t);
}

bool DownLoadWebFiles::chooseArticleType()
{
    Form_SelArticalType dialog(db, runtime, this);
    return dialog.exec() == QDialog::Accepted;
}

SameFileOption DownLoadWebFiles::sameFileOption()
{
    if (!sameFile_)
        sameFile_ = std::make_unique<sizeOK>(this);
    return sameFile_->option();
}

bool DownLoadWebFiles::askSameFile()
{
    sameFileOption();
    return sameFile_->ask();
}

void DownLoadWebFiles::closeSameFileDialog()
{
    sameFile_.reset();
}

void DownLoadWebFiles::verifyLink(int)
{
    // Link analysis before the transfer: nothing to do until the analysis exists.
}

void DownLoadWebFiles::stopAnalysis()
{
    // The stop of a link analysis: no analysis runs yet.
}

}  // namespace quorvex
