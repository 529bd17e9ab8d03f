/*
 * Carries out the action chosen for the end of a run and maps the actions to their codes and
 * labels. runEnded is the entry: quitting is signalled at once, a command is handed to command_,
 * and suspend or power-off first goes through notice_, whose due signal leads to logind_. The
 * outcome of the command or of the logind call comes back later through finished.
 */
#include "core/desktop/AfterRun.h"

#include "core/settings/Settings.h"

#include <array>

namespace quorvex::desktop {

namespace {
struct Names {
    AfterRun action;
    const char* code;
    const char* label;
};

// The codes and labels are looked up with the enum value as the index, so the rows must keep the
// order of AfterRun.
constexpr std::array<Names, 5> names{{
    {AfterRun::Nothing, "nothing", "什么也不做"},
    {AfterRun::Quit, "quit", "退出程序"},
    {AfterRun::Suspend, "suspend", "睡眠"},
    {AfterRun::PowerOff, "poweroff", "关机"},
    {AfterRun::Command, "command", "运行命令"},
}};
}  // namespace

QString afterRunCode(AfterRun action)
{
    return QString::fromLatin1(names[size_t(action)].code);
}

std::optional<AfterRun> afterRunFromCode(QStringView code)
{
    for (const Names& n : names) {
        if (code == QLatin1String(n.code))
            return n.action;
    }
    return std::nullopt;
}

QString afterRunLabel(AfterRun action)
{
    return QString::fromUtf8(names[size_t(action)].label);
}

AfterRunChoice storedAfterRunChoice()
{
    // A stored code that is not in the table falls back to Nothing, so an unreadable setting never
    // suspends or powers off the machine.
    return {afterRunFromCode(settings::read(keys::afterRun)).value_or(AfterRun::Nothing),
            settings::read(keys::afterRunCommand)};
}

// notice_ is given the address of notifier_, so notifier_ must stay declared before it in the
// class.
AfterRunActions::AfterRunActions(const QString& title, const QDBusConnection& systemBus,
                                 std::chrono::milliseconds notice, QObject* parent)
    : QObject(parent), notifier_(title), notice_(&notifier_, notice), logind_(systemBus)
{
    // runEnded starts the notice only for Suspend and PowerOff and records which in pending_, so
    // the else branch stands for PowerOff.
    connect(&notice_, &EndNotice::due, this, [this] {
        if (pending_ == AfterRun::Suspend)
            logind_.suspend();
        else
            logind_.powerOff();
    });
    // An empty reason means success and becomes finished(true, "").
    connect(&logind_, &Logind::answered, this, [this](const QString& why) { Q_EMIT finished(why.isEmpty(), why); });
    connect(&command_, &DoneCommand::ended, this, &AfterRunActions::finished);
}

bool AfterRunActions::runEnded(const AfterRunChoice& choice, bool stoppedByUser, const RunFacts& facts,
                               DoneCommand::Mode mode)
{
    // This comes before the switch, so a stop by the user cancels every action, quitting included.
    if (stoppedByUser)
        return false;
    switch (choice.action) {
    case AfterRun::Nothing:
        return false;
    case AfterRun::Quit:
        Q_EMIT quitRequested();
        return true;
    case AfterRun::Suspend:
    case AfterRun::PowerOff:
        // Set before the notice starts, because the due handler reads it when the count has run
        // out.
        pending_ = choice.action;
        notice_.start(afterRunLabel(choice.action));
        return true;
    case AfterRun::Command:
        // True here means only that the command was handed over; how it went is told by finished.
        command_.start(choice.command, facts, mode);
        return true;
    }
    return false;
}

}  // namespace quorvex::desktop
