#include "gui/app/DesktopWiring.h"

#include "core/desktop/AfterRun.h"
#include "core/desktop/HandedLinks.h"
#include "core/desktop/InstanceChannel.h"
#include "core/download/DownloadRun.h"
#include "core/download/Records.h"
#include "core/download/RunLines.h"
#include "core/download/StartPress.h"
#include "core/list/KeptShares.h"
#include "core/list/Paste.h"
#include "core/settings/Settings.h"
#include "core/store/DownloadLibrary.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/TrayIcon.h"
#include "gui/app/WindowRunHost.h"
#include "gui/app/WindowState.h"
#include "gui/common/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quorvex {

namespace {
namespace text {
const QString notice = QStringLiteral("下载已结束，%1 秒后%2。");
const QString afterRunFailed = QStringLiteral("下载完成后的操作没有完成：");
}  // namespace text
}  // namespace

DesktopWiring::DesktopWiring(DownLoadWebFiles& window, DownloadRun& run, StartPress& press, RunRecorder& recorder)
    : window_(window), run_(run), notifier_(windowtext::caption),
      tray_(new TrayIcon(&window, window.controls().Command1, window.controls().Command2))
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray_->show();
    notifier_.onActivated = [this] { window_.bringToFront(); };
    run_.addObserver(this);
    press.onEnded = [this] { pressEnded(); };
    connect(&recorder, &RunRecorder::written, this, [this](const ReportWritten& written) {
        written_ = written;
        runCommandOnceWritten();
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &DesktopWiring::clipboardChanged);
}

DesktopWiring::~DesktopWiring()
{
    run_.removeObserver(this);
}

void DesktopWiring::runEnded(const RunStatus&, bool stoppedByUser)
{
    stopped_ = stoppedByUser;
    // The recorder, heard first, has told the run before this one if it had not yet.
    written_.reset();
}

void DesktopWiring::itemChanged(const ItemStatus& item)
{
    if (!item.result)
        return;
    tally_.itemEnded(item.key, item.result->state);
    tray_->setStatus(desktop::texts::running + itemsDone(run_.status()) + QStringLiteral("，") + tally_.counts());
}

void DesktopWiring::pressEnded()
{
    // A press that ran nothing, or a run that closed the window, has nothing to tell.
    if (tally_.isEmpty() || window_.state().exitRequested)
        return;
    tray_->setStatus(desktop::texts::runEnded + tally_.counts());
    if (!window_.isActiveWindow())
        notifier_.notify(desktop::texts::runEnded + tally_.counts());
    tally_.reset();
    startAfterRun();
}

void DesktopWiring::startAfterRun()
{
    const bool stopped = std::exchange(stopped_, false);
    const desktop::AfterRunChoice choice = desktop::storedAfterRunChoice();
    if (choice.action == desktop::AfterRun::Nothing)
        return;
    if (choice.action != desktop::AfterRun::Command) {
        noticeWhat_ = desktop::afterRunLabel(choice.action);
        afterRunActions().runEnded(choice, stopped, {});
    } else if (!stopped) {
        commandWaits_ = true;
        runCommandOnceWritten();
    }
}

void DesktopWiring::runCommandOnceWritten()
{
    if (!commandWaits_ || !written_)
        return;
    commandWaits_ = false;
    std::optional<Failure> fileFailure;
    const desktop::RunFacts facts = runFacts(*written_, &fileFailure);
    if (fileFailure)
        window_.runHost().setErrorLine(windowtext::reportNotWritten + fileFailure->text());
    // Read again: the user may have changed the command while the report was written.
    afterRunActions().runEnded(desktop::storedAfterRunChoice(), false, facts);
}

desktop::AfterRunActions& DesktopWiring::afterRunActions()
{
    if (afterRun_)
        return *afterRun_;
    afterRun_ = std::make_unique<desktop::AfterRunActions>(windowtext::caption);
    desktop::EndNotice& notice = afterRun_->notice();
    connect(&notice, &desktop::EndNotice::tick, this, &DesktopWiring::showNotice);
    for (auto ended : {&desktop::EndNotice::due, &desktop::EndNotice::cancelled}) {
        connect(&notice, ended, this, [this] {
            if (noticeBox_)
                noticeBox_->hide();
        });
    }
    connect(afterRun_.get(), &desktop::AfterRunActions::quitRequested, window_.controls().Command2,
            &QPushButton::click);
    connect(afterRun_.get(), &desktop::AfterRunActions::finished, this, [this](bool ok, const QString& why) {
        if (!ok)
            window_.runHost().setErrorLine(text::afterRunFailed + why);
    });
    return *afterRun_;
}

void DesktopWiring::showNotice(int secondsLeft)
{
    if (!noticeBox_) {
        noticeBox_ =
            new QMessageBox(QMessageBox::Information, windowtext::caption, QString(), QMessageBox::NoButton, &window_);
        noticeBox_->setObjectName(QStringLiteral("afterRunNotice"));
        noticeBox_->setWindowModality(Qt::NonModal);
        QPushButton* cancel = noticeBox_->addButton(desktop::texts::cancel, QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("afterRunCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { afterRun_->notice().cancel(); });
    }
    noticeBox_->setText(text::notice.arg(secondsLeft).arg(noticeWhat_));
    if (!noticeBox_->isVisible())
        noticeBox_->show();
}

void DesktopWiring::takeRequest(const desktop::WindowRequest& request)
{
    if (!request.addresses.isEmpty())
        window_.addPastedUrls(request.addresses);
    if (!request.links.empty()) {
        WindowState& state = window_.state();
        // The headers are kept before the items join the list: a running run may take them at once.
        QString why;
        const bool kept = state.db.isOpen() && desktop::keepHandedHeaders(state.db, request.links, &why);
        const int before = state.list.count();
        desktop::addHandedLinks(state.list, request.links);
        paintKeptShares(state.list, resume::keptShares(state.saveFolder), before + 1);
        window_.数据显示();
        if (!kept && std::any_of(request.links.begin(), request.links.end(), desktop::hasOwnHeaders))
            messages::error(&window_,
                            desktop::texts::headersNotKept + (state.db.isOpen() ? why : desktop::texts::noDatabase));
    }
    if (request.takeHandover)
        takeHandover();
    if (request.raise)
        window_.bringToFront();
}

void DesktopWiring::takeHandover()
{
    WindowState& state = window_.state();
    // Without a database the links wait in the table; the failure was told at start-up.
    if (!state.db.isOpen())
        return;
    const int before = state.list.count();
    const std::optional<store::LoadResult> taken = store::takeTransitionList(state.db, state.list);
    paintKeptShares(state.list, resume::keptShares(state.saveFolder), before + 1);  // as at start-up
    window_.数据显示();
    if (!taken)
        messages::error(&window_, state.db.lastError().text());
    else if (!taken->refused.empty())
        messages::refusedLinks(&window_, store::refusedLines(taken->refused));
}

void DesktopWiring::clipboardChanged()
{
    if (!settings::flag(keys::watchClipboard))
        return;
    if (addCopiedAddresses(window_.state().list, QGuiApplication::clipboard()->text()) > 0)
        window_.数据显示();
}

}  // namespace quorvex
