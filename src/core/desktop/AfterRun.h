#pragma once

#include "core/desktop/DoneCommand.h"
#include "core/desktop/EndNotice.h"
#include "core/desktop/Logind.h"
#include "core/desktop/Notifier.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvex::desktop {

// "下载完成后": what happens when a run has ended by itself.
enum class AfterRun { Nothing, Quit, Suspend, PowerOff, Command };

// "nothing", "quit", "suspend", "poweroff", "command": the setting's and the command line's words.
QString afterRunCode(AfterRun action);
std::optional<AfterRun> afterRunFromCode(QStringView code);
// "什么也不做", "退出程序", "睡眠", "关机", "运行命令"
QString afterRunLabel(AfterRun action);

struct AfterRunChoice {
    AfterRun action = AfterRun::Nothing;
    QString command;  // for Command: the line splitCommandLine reads
};

// The window's choice as the settings keep it.
AfterRunChoice storedAfterRunChoice();

// Does what the user chose at a run's end: quits at once, suspends or powers off after the notice,
// or runs the command with the run's facts. A run the user stopped does none of it.
class AfterRunActions : public QObject {
    Q_OBJECT
public:
    AfterRunActions(const QString& title, const QDBusConnection& systemBus = QDBusConnection::systemBus(),
                    std::chrono::milliseconds notice = std::chrono::seconds(60), QObject* parent = nullptr);

    // What the run's end calls. False when nothing is to happen.
    bool runEnded(const AfterRunChoice& choice, bool stoppedByUser, const RunFacts& facts,
                  DoneCommand::Mode mode = DoneCommand::Mode::Detach);
    // The count before suspending or powering off, for the window to show and cancel.
    EndNotice& notice() { return notice_; }

Q_SIGNALS:
    void quitRequested();
    // The suspend, power-off or command has been done (ok) or could not be (why).
    void finished(bool ok, const QString& why);

private:
    Notifier notifier_;
    EndNotice notice_;
    Logind logind_;
    DoneCommand command_;
    AfterRun pending_ = AfterRun::Nothing;
};

}  // namespace quorvex::desktop
