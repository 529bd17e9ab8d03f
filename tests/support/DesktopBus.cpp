/*
 * Gives a test its own message bus and plays the desktop services on it. SessionBus starts the
 * daemon and publishes its address, which the two service classes take to join under connections
 * of their own. They record the calls that reach them, for the test to compare. SessionBus has to
 * exist before the process first uses its session bus, because Qt keeps that connection once made.
 */
#include "DesktopBus.h"

#include "core/base/Wait.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quorvex::test {

SessionBus::SessionBus()
{
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    EXPECT_TRUE(daemon.waitForStarted());
    EXPECT_TRUE(daemon.waitForReadyRead(10000));
    // The daemon prints its address as the first line of standard output; the line break has to go
    // before it is used.
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
}

SessionBus::~SessionBus()
{
    daemon.terminate();
    daemon.waitForFinished();
}

NotificationService::NotificationService(const QString& address)
    : bus(QDBusConnection::connectToBus(address, QStringLiteral("notification-service")))
{
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots));
}

NotificationService::~NotificationService()
{
    // Qt keeps connections by name: without this, a later service would get the old connection and
    // its old bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

void NotificationService::invokeDefault(uint id)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    EXPECT_TRUE(bus.send(signal));
}

uint NotificationService::Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                                 const QStringList& actions, const QVariantMap&, int)
{
    shown.push_back({app, summary, body, actions});
    // The id follows from the position: shown[0] has 41, shown[1] has 42.
    return uint(40 + shown.size());  // 41 for the first
}

FakeLogind::FakeLogind(const QString& address) : bus(QDBusConnection::connectToBus(address, QStringLiteral("logind")))
{
    EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots));
}

FakeLogind::~FakeLogind()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

void FakeLogind::take(const QString& method, bool interactive)
{
    // Recorded before the refusal, so a refused call is in the list too.
    calls.push_back({method, interactive});
    if (refuse)
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                       QStringLiteral("Interactive authentication required."));
}

// The bus keeps the order of messages between two connections, so the answer to this call follows
// the handling of earlier ones. The call is asynchronous because the service may live in this same
// thread, whose event loop has to run for it to answer.
void roundTrip()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    EXPECT_EQ(Wait(nullptr).stopWhen([&] { return watcher.isFinished(); }).timeout(10s).exec(), WaitEnd::Stopped);
}

}  // namespace quorvex::test
