#include "core/desktop/Logind.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace quorvex::desktop {

namespace {
// logind answers at once; a bus that holds the call that long has failed it.
constexpr int callTimeoutMs = 25000;
}  // namespace

void Logind::call(const QString& method)
{
    if (!bus_.isConnected()) {
        QTimer::singleShot(
            0, this, [this] { Q_EMIT answered(QStringLiteral("无法连接系统总线 ") + bus_.lastError().message()); });
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                          QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"), method);
    message << false;  // interactive: never a password dialog in the middle of the night
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<> reply = *finished;
        finished->deleteLater();
        Q_EMIT answered(reply.isError() ? reply.error().name() + QStringLiteral(": ") + reply.error().message()
                                        : QString());
    });
}

}  // namespace quorvex::desktop
