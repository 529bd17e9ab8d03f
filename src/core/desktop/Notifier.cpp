/*
 * Counts how the items of a run ended and shows texts as a desktop notification over D-Bus.
 * RunTally keeps the last state per item and adjusts two totals as states change. Notifier sends
 * its calls asynchronously and learns the notification's id only from the reply; that id, lastId_,
 * ties together replacing, closing and hearing the user's click.
 */
#include "core/desktop/Notifier.h"

#include "core/list/ItemTexts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace quorvex::desktop {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
const QString desktopEntry = QStringLiteral("quorvex-download");
}  // namespace

void RunTally::reset()
{
    states_.clear();
    downloaded_ = failed_ = 0;
}

void RunTally::itemEnded(const QString& key, const QString& state)
{
    // The old state is taken out before the new one is counted, so an item that failed and is then
    // downloaded moves from one total to the other: failed 1 to 0, downloaded 0 to 1. A new key
    // starts with an empty state, which adds to neither.
    QString& last = states_[key];
    count(last, -1);
    last = state;
    count(last, 1);
}

void RunTally::count(const QString& state, int by)
{
    if (state == itemtexts::stateDownloaded)
        downloaded_ += by;
    else if (state == itemtexts::stateFailed)
        failed_ += by;
}

QString RunTally::counts() const
{
    return itemtexts::stateDownloaded + QLatin1Char(' ') + QString::number(downloaded_) + QStringLiteral("，") +
           itemtexts::stateFailed + QLatin1Char(' ') + QString::number(failed_);
}

Notifier::Notifier(const QString& title, QObject* parent) : QObject(parent), title_(title) {}

void Notifier::notify(const QString& body, const QString& action)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Any sender: naming the service would ask the bus for its owner and wait for the answer.
    if (!listening_)
        listening_ = bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(actionInvoked(uint, QString)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // A new notification overrides a close still waiting for the previous id.
    closing_ = false;
    // lastId_ names the notification to replace, 0 asking for a new one; the final -1 leaves the
    // display time to the service.
    call << title_ << lastId_ << desktopEntry << title_ << body << QStringList{defaultAction, action}
         << QVariantMap{{QStringLiteral("desktop-entry"), desktopEntry}} << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isValid())
            lastId_ = reply.value();
        finished->deleteLater();
        // close() was called while the id was unknown; it can be carried out now.
        if (closing_)
            close();
    });
}

void Notifier::close()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without an id there is nothing to name to the service, so the wish is kept for the reply
    // handler in notify.
    closing_ = lastId_ == 0;
    if (lastId_ == 0 || !bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    call << lastId_;
    // Forgotten at once, so a late click is ignored and the next notify asks for a fresh
    // notification.
    lastId_ = 0;
    bus.asyncCall(call);
}

void Notifier::actionInvoked(uint id, const QString& action)
{
    // The service tells every client of every notification's actions.
    if (id != 0 && id == lastId_ && action == defaultAction && onActivated)
        onActivated();
}

}  // namespace quorvex::desktop
