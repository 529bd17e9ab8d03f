#include "gui/app/DesktopWiring.h"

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
#include "gui/app/WindowState.h"
#include "gui/common/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quorvex {

DesktopWiring::DesktopWiring(DownLoadWebFiles& window, DownloadRun& run, StartPress& press)
    : window_(window), run_(run), notifier_(windowtext::caption),
      tray_(new TrayIcon(&window, window.controls().Command1, window.controls().Command2))
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray_->show();
    notifier_.onActivated = [this] { window_.bringToFront(); };
    run_.addObserver(this);
    press.onEnded = [this] { pressEnded(); };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &DesktopWiring::clipboardChanged);
}

DesktopWiring::~DesktopWiring()
{
    run_.removeObserver(this);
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
