#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace quorvex::desktop {

namespace texts {
inline const QString runEnded = QStringLiteral("下载结束：");
inline const QString running = QStringLiteral("下载中：");
inline const QString showWindow = QStringLiteral("显示窗口");
inline const QString cancel = QStringLiteral("取消");
// The notice before the machine goes down: seconds, then what happens ("关机", "睡眠").
inline const QString endNotice = QStringLiteral("下载已结束，%1 秒后%2。点击此通知取消。");
}  // namespace texts

// The outcome of each item of one run, its last state counting, for what the desktop is told.
class RunTally {
public:
    void reset();
    void itemEnded(const QString& key, const QString& state);
    bool isEmpty() const { return states_.isEmpty(); }
    // "已经下载 12，无法下载 1"
    QString counts() const;

private:
    void count(const QString& state, int by);

    QHash<QString, QString> states_;
    int downloaded_ = 0;  // kept as the items end: told after every item, never counted again
    int failed_ = 0;
};

// Desktop notifications through org.freedesktop.Notifications on the session bus. Nothing here
// waits for the bus: without a bus or a notification service nothing happens.
class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(const QString& title, QObject* parent = nullptr);

    // One notification with a default action named `action`; replaces the one sent before if it is
    // still shown.
    void notify(const QString& body, const QString& action = texts::showWindow);
    // Takes our latest notification off the screen; its action is no longer heard.
    void close();
    // Called when the user invokes the default action of our latest notification.
    std::function<void()> onActivated;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    QString title_;
    uint lastId_ = 0;
    bool listening_ = false;
    bool closing_ = false;  // close() came before the service told the notification's id
};

}  // namespace quorvex::desktop
