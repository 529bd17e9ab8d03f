#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace quorvex::test {

// A session bus of the test's own, as the desktop runs one; the process's session bus is this one.
struct SessionBus {
    QProcess daemon;
    QString address;

    SessionBus();
    ~SessionBus();
};

// The desktop's notification service, registered by the test on the bus.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Shown> shown;
    std::vector<uint> closed;
    QDBusConnection bus;

    explicit NotificationService(const QString& address);
    ~NotificationService() override;

    // The user clicks the notification of this id.
    void invokeDefault(uint id);

public Q_SLOTS:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int);
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// systemd-logind's Manager, on the test's own bus: it records each call, or refuses it as polkit would.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString method;
        bool interactive;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    bool refuse = false;
    QDBusConnection bus;

    explicit FakeLogind(const QString& address);
    ~FakeLogind() override;

public Q_SLOTS:
    void Suspend(bool interactive) { take(QStringLiteral("Suspend"), interactive); }
    void PowerOff(bool interactive) { take(QStringLiteral("PowerOff"), interactive); }

private:
    void take(const QString& method, bool interactive);
};

// A call from this process's session bus connection that returns only after anything it sent
// before has arrived.
void roundTrip();

}  // namespace quorvex::test
