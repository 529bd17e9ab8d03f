#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace quorvex::desktop {

// Suspends or powers off the machine as desktops do: through systemd-logind's Manager on the system
// bus, without asking for a password (interactive false), so what polkit lets this user do happens
// and anything else is refused with logind's reason.
class Logind : public QObject {
    Q_OBJECT
public:
    explicit Logind(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr)
        : QObject(parent), bus_(bus)
    {
    }

    void suspend() { call(QStringLiteral("Suspend")); }
    void powerOff() { call(QStringLiteral("PowerOff")); }

Q_SIGNALS:
    // After each call: why is empty when logind took it, else its error, name and message.
    void answered(const QString& why);

private:
    void call(const QString& method);

    QDBusConnection bus_;
};

}  // namespace quorvex::desktop
