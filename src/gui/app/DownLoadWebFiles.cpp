#include "gui/app/DownLoadWebFiles.h"

#include "browser/BrowserEngine.h"
#include "core/download/DownloadEngine.h"
#include "core/download/Paths.h"
#include "core/download/Records.h"
#include "core/download/RunLines.h"
#include "core/download/StartPress.h"
#include "core/list/KeptShares.h"
#include "core/list/Paste.h"
#include "core/report/RunRecorder.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"
#include "gui/app/AnimatedCursor.h"
#include "gui/app/DesktopWiring.h"
#include "gui/app/OptionForm.h"
#include "gui/app/SaveFolder.h"
#include "gui/app/Skin.h"
#include "gui/app/WindowRunHost.h"
#include "gui/app/WindowState.h"
#include "gui/common/BrowserModule.h"
#include "gui/common/Messages.h"
#include "gui/common/Named.h"
#include "gui/common/Resources.h"
#include "gui/download/PauseCommands.h"
#include "gui/download/WebpageMethod.h"
#include "gui/export/ExportCommands.h"
#include "gui/list/DownloadListModel.h"
#include "gui/list/DownloadListView.h"
#include "gui/probe/AnalysisCommands.h"
#include "gui/remote/RemoteControlGroup.h"
#include "gui/remote/RemoteWiring.h"
#include "gui/report/ReportCommands.h"
#include "gui/store/DownloadLibraryCommands.h"
#include "gui/tools/ListToolsCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>


namespace quorvex {

namespace {
const QString cursorName = QStringLiteral("body.ani");
const QSize designSize(713, 391);

}  // namespace

DownLoadWebFiles::DownLoadWebFiles(WindowState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      state_(state), context_{this, state.list, state.activity, state.runtime, state.db, [this] { 数据显示(); }},
      cursor_(new AnimatedCursor(this))
{
    loadResources();
    setObjectName(QStringLiteral("DownLoadWebFiles"));
    setWindowTitle(windowtext::caption);
    setWindowIcon(QIcon(QStringLiteral(":/quorvex/quorvex.png")));
    setAttribute(Qt::WA_StyledBackground);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(p);
    setAutoFillBackground(true);

    setupUi(this, ui_, new DownloadListModel(state_.list), state_.activity);
    host_ = std::make_unique<WindowRunHost>(this, ui_, state_);
    host_->refresh = [this] { 数据显示(); };
    host_->exit = [this] { exitClicked(); };
    saveFolderPanel_ = std::make_unique<SaveFolderPanel>(this, ui_.Combo1, state_.saveFolder);
    library_ = std::make_unique<DownloadLibraryCommands>(context_);
    library_->progress = [this](int value, int maximum) { host_->showLoadProgress(value, maximum); };
    tools_ = std::make_unique<ListToolsCommands>(context_, ui_.ListView1);
    exports_ = std::make_unique<ExportCommands>(context_);
    reports_ = std::make_unique<ReportCommands>(context_);
    analysis_ = std::make_unique<AnalysisCommands>(
        context_, AnalysisControls{ui_.ProgressBar1, ui_.Command1, ui_.menuAllChecked, ui_.menuAnalyseSizes}, *host_);
    resize(sizeHint().expandedTo(designSize));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    startUp();
    engine_ = std::make_unique<DownloadEngine>(state_.list, state_.activity, *host_, state_.db);
    recorder_ = std::make_unique<RunRecorder>(run(), ReportPlace{state_.productFolder, settings::read(keys::databasePassword),
                                                                  settings::number(keys::reportRuns)});
    connect(recorder_.get(), &RunRecorder::written, this, [this](const ReportWritten& written) {
        if (written.failure)
            host_->setErrorLine(windowtext::reportNotWritten + written.failure->text());
    });
    press_ = std::make_unique<StartPress>(run(), state_.list, *host_, *host_);
    lines_ = std::make_unique<RunLines>(run(), state_.list, *host_);
    webpage_ = std::make_unique<WebpageMethod>([this] { return makeBrowserPane(); }, *host_);
    run().setPageFetcher(webpage_->fetcher());
    run().setLinkVerifier([this](int index) { analysis_->验证链接文件大小(index); });
    // As a press of the start button, once the caller is through: a press may ask its questions.
    const auto startRun = [this] { QTimer::singleShot(0, this, [this] { startPressed(); }); };
    pauses_ = std::make_unique<PauseCommands>(state_.list, run(), startRun);
    wire();
    desktop_ = std::make_unique<DesktopWiring>(*this, run(), *press_, *recorder_);
    remote_ = std::make_unique<RemoteWiring>(state_, run(), startRun);
    if (QString why; !remote_->apply(&why))
        host_->setStatusLine(why);
}

// Defined here because the header only declares the types held by the unique_ptr members, and
// deleting them needs the full types. Members are destroyed in reverse order of declaration, so
// webpage_, engine_ and analysis_ go before the host_ they were given.
DownLoadWebFiles::~DownLoadWebFiles() = default;

DownloadRun& DownLoadWebFiles::run()
{
    return engine_->run;
}

TemporaryFile& DownLoadWebFiles::temporaryFile()
{
    return run().temporaryFile();
}

void DownLoadWebFiles::startPressed()
{
    if (!scheduledStart_->takePress(!run().status().active && !press_->busy()))
        press_->press();
}

void DownLoadWebFiles::bringToFront()
{
    // raise() and activateWindow() do not bring a minimised window back, so it is restored first;
    // show() serves the hidden window.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void DownLoadWebFiles::startUp()
{
    // Every step is tried; the last failure is told once at the end.
    std::optional<Failure> last;
    auto attempt = [&last](std::optional<Failure> failure) {
        if (failure)
            last = std::move(failure);
    };
    // 1: nothing of the browser is loaded before the pane is first used, so start-up stays light.
    state_.runtime = RuntimeSettings::atStartUp();
    state_.activity.stopAnalysis = true;
    // 5, 6: the menu is a pop-up only; the list view sets up its own look.
    state_.productFolder = settings::productFolder();
    attempt(skin::applyAtStartUp(this, state_.productFolder));
    attempt(openDatabase());
    state_.saveFolder = settings::saveFolder();
    saveFolderPanel_->fill();
    state_.list.clearColumn(StateColumn);
    state_.list.clearColumn(SizeColumn);
    loadCursor();
    attempt(loadTransitionList());
    paintKeptShares(state_.list, resume::keptShares(state_.saveFolder));
    ui_.Label15->setText(windowtext::downloadMethod);
    bringListToFront();
    if (last)
        messages::error(this, last->text());
}

std::optional<Failure> DownLoadWebFiles::openDatabase()
{
    if (state_.db.openFromSettings())
        return std::nullopt;
    return state_.db.lastError();
}

std::optional<Failure> DownLoadWebFiles::loadTransitionList()
{
    // Without a database there is nothing to take over; its failure has been noted already.
    if (!state_.db.isOpen())
        return std::nullopt;
    std::vector<store::RefusedLink> refused;
    const bool loaded = store::loadTransitionList(
        state_.db, state_.list, [this](int value, int maximum) { host_->showLoadProgress(value, maximum); },
        &refused);
    数据显示();
    if (!refused.empty())
        messages::refusedLinks(this, store::refusedLines(refused));
    if (loaded)
        return std::nullopt;
    return state_.db.lastError();
}

void DownLoadWebFiles::addPastedUrls(const QStringList& texts)
{
    const int before = state_.list.count();
    QStringList refused;
    for (const QString& text : texts) {
        QString why;
        if (pasteUrl(state_.list, text, &why) == 0 && !why.isEmpty())
            refused << text.trimmed() + QStringLiteral("：") + why;
    }
    paintKeptShares(state_.list, resume::keptShares(state_.saveFolder), before + 1);
    数据显示();
    if (!refused.isEmpty())
        messages::refusedLinks(this, refused);
}

void DownLoadWebFiles::loadCursor()
{
    // The name is appended without a separator, so programFolder() has to end with one. The folder
    // of the executable is the second choice, and a cursor that cannot be loaded is passed over
    // without a message.
    QString path = settings::programFolder() + cursorName;
    if (!fileExists(path))
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + cursorName;
    if (cursor_->load(path))
        cursor_->attach({this, ui_.ListView1});
}

// The labels do not follow the list by themselves, so this has to be called after a change to its
// items, checks or selection. The command context and the run host receive it as a callback for
// that purpose.
void DownLoadWebFiles::数据显示()
{
    const DownloadList::Counts c = state_.list.counts();
    ui_.Label1->setText(QString::number(c.total));
    ui_.Label23->setText(QString::number(c.checked));
    ui_.Label24->setText(QString::number(c.selected));
}

// Handed to the webpage method as a callback, so the browser engine is started on demand and not
// with the window.
browser::Page* DownLoadWebFiles::makeBrowserPane()
{
    // Starting the browser engine takes a moment: the cursor says so.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<Failure> failure;
    browser::Page* page = nullptr;
    if (browser::Engine* engine = browserEngine(&failure)) {
        const browser::Engine::View view = engine->makeView(ui_.WebBrowser1);
        ui_.WebBrowser1->layout()->addWidget(named(view.widget, "WebBrowser1View"));
        page = view.page;
    }
    // Taken back before the message, which would otherwise be shown under the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!page)
        messages::error(this, windowtext::browserFailed + failure->description);
    return page;
}

void DownLoadWebFiles::bringListToFront()
{
    ui_.listStack->setCurrentWidget(ui_.ListView1);
    state_.browserInFront = false;
}

void DownLoadWebFiles::bringBrowserToFront()
{
    // Called for its effect: the pane has its view before it is shown. The result is not looked
    // at, so the pane comes to the front even when the browser could not start.
    webpage_->page();
    ui_.listStack->setCurrentWidget(ui_.WebBrowser1);
    state_.browserInFront = true;
}

void DownLoadWebFiles::switchClicked()
{
    // The flag decides the direction, so whoever changes the stack's page has to keep it in step,
    // as the two methods called here do.
    if (state_.browserInFront)
        bringListToFront();
    else
        bringBrowserToFront();
}

void DownLoadWebFiles::listDoubleClicked()
{
    const DownloadList& list = state_.list;
    const int selected = list.selectedItem();
    // Zero means that no item is selected, and there is no address to load.
    if (selected == 0)
        return;
    if (browser::Page* page = webpage_->page())
        page->load(QUrl(list.item(selected).url()));
    bringBrowserToFront();
}

void DownLoadWebFiles::showOptions()
{
    OptionForm form(state_.runtime, this);
    form.addGroup(new RemoteControlGroup(state_.db));
    form.exec();
    if (QString why; !remote_->apply(&why))
        messages::warning(this, why);
    ui_.Label15->setText(state_.runtime.useDownloadMethod ? windowtext::downloadMethod : windowtext::webpageMethod);
}

void DownLoadWebFiles::destinationFolderClicked()
{
    // At least one destination stays checked. Unchecking the folder while the library is off turns
    // the library on, and the folder's controls are then disabled because Check1 is off.
    if (!ui_.Check1->isChecked() && !ui_.Check2->isChecked())
        ui_.Check2->setChecked(true);
    const bool on = ui_.Check1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.Combo1, ui_.Image1, ui_.Image2})
        w->setEnabled(on);
}

void DownLoadWebFiles::destinationLibraryClicked()
{
    if (run().status().active) {
        messages::error(this, windowtext::stopFirst);
        return;
    }
    if (!ui_.Check1->isChecked() && !ui_.Check2->isChecked()) {
        ui_.Check1->setChecked(true);
        destinationFolderClicked();
    }
}

void DownLoadWebFiles::exitClicked()
{
    if (state_.activity.isDownloading) {
        messages::error(this, windowtext::exitRefused);
        return;
    }
    // Set before close(), because closeEvent reads it to tell this exit from the close box.
    // pressNow reads it too, and then skips the end-of-run message.
    state_.exitRequested = true;
    close();
}

void DownLoadWebFiles::closeEvent(QCloseEvent* event)
{
    // Ignored from the start, so the refusal below can simply return and the window stays open.
    // Only an exit asked for through exitClicked cleans up and accepts the event.
    event->ignore();
    if (state_.activity.busy()) {
        messages::error(this, windowtext::closeRefused);
        return;
    }
    if (state_.exitRequested) {
        cleanUp();
        event->accept();
    }
    // The close box ends the program at once, without the clean-up.
    QCoreApplication::quit();
}

void DownLoadWebFiles::cleanUp()
{
    host_->stopAnalysis();
    engine_->transfer.cancelAll();
    setEnabled(false);
    cursor_->restore();
    hide();
    skin::release(this);
    temporaryFile().remove();
    listOwner = nullptr;
    remote_->forgetGoneItems();
    state_.db.close();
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

}  // namespace quorvex
