/*
 * Tests what happens once a run has ended, with a fake notification service and a fake logind on a
 * bus of the test's own. Each AfterRunActions talks to that bus through a separately named
 * connection; runEnded() starts the chosen action, and its outcome arrives later through the
 * finished signal, which Heard records and waits for. The command test runs real programs in the
 * test's home folder and looks at the files they leave. The last two tests need no bus and check
 * plain functions.
 */
#include "DesktopBus.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "Within.h"
#include "core/base/Wait.h"
#include "core/desktop/AfterRun.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace quorvex::desktop;
using namespace std::chrono_literals;
using test::within;

namespace {
const QString title = QStringLiteral("Quorvex－Vantro外部下载");

// What a signal told, each time it came.
template <typename... Args> class Heard {
public:
    // Only signals sent after this point are recorded, so a Heard must be made before the action
    // it watches is started.
    template <typename Sender, typename Signal> Heard(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context_, [this](Args... args) { calls.emplace_back(args...); });
    }
    // Until it has come once more than `seen` times.
    bool wait(size_t seen = 0)
    {
        // The default also passes when the signal came before wait() was called, so an early one
        // is not missed. To wait for a further one, pass the count so far or clear calls first, as
        // the command test does.
        return within(10s, [&] { return calls.size() > seen; });
    }
    size_t size() const { return calls.size(); }

    // The arguments are stored decayed: a const QString& is kept as a QString of its own, which
    // stays valid after the signal has returned.
    std::vector<std::tuple<std::decay_t<Args>...>> calls;

private:
    // Receiver of the connection, which ends when it is destroyed. Declared after calls, it is
    // destroyed before it, so no late signal can write into a vector that is gone.
    QObject context_;
};
using Finished = Heard<bool, const QString&>;

// The system bus of the actions: the test's own bus, through a connection of its own.
QDBusConnection systemStandIn(const QString& address, const QString& name)
{
    // Qt returns the connection already open under a name, whatever address is given with it. A
    // name used again in another test would lead to that test's old bus, so each one here is used
    // once.
    return QDBusConnection::connectToBus(address, name);
}

// The order of the members matters: both fakes need the address of the session, so the bus must be
// built first, and it is then torn down last.
struct Desktop {
    test::SessionBus session;
    test::NotificationService notifications{session.address};
    test::FakeLogind logind{session.address};
};

// The counts add up (17 + 2 + 1 = 20) and all the numbers differ, so a fact put in the wrong place
// shows up in the command test.
RunFacts facts()
{
    RunFacts f;
    f.run = 12;
    f.total = 20;
    f.downloaded = 17;
    f.failed = 2;
    f.notDownloaded = 1;
    f.reportPath = test::runtimeDir() + QStringLiteral("/quorvex-report.json");
    return f;
}

// A file that cannot be opened reads as empty text, which then fails the comparison with the
// expected content.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}  // namespace

TEST(AfterRunTest, SuspendAndPowerOffGoThroughLogindAfterTheNotice)
{
    Desktop desktop;
    const struct {
        AfterRun action;
        const char* method;
        const char* body;
    } cases[] = {
        {AfterRun::PowerOff, "PowerOff", "下载已结束，1 秒后关机。点击此通知取消。"},
        {AfterRun::Suspend, "Suspend", "下载已结束，1 秒后睡眠。点击此通知取消。"},
    };
    for (const auto& c : cases) {
        // Both cases share one Desktop, so what the fakes recorded for the first must go before
        // the second is counted.
        desktop.logind.calls.clear();
        desktop.notifications.shown.clear();
        desktop.notifications.closed.clear();
        // The notice lasts 300 ms to keep the test short. It is still announced as 1 second, since
        // a part of a second is shown as a whole one.
        AfterRunActions actions(title, systemStandIn(desktop.session.address, QString::fromUtf8(c.method)), 300ms);
        Finished finished(&actions, &AfterRunActions::finished);
        Heard<int> ticks(&actions.notice(), &EndNotice::tick);
        EXPECT_TRUE(actions.runEnded({c.action, {}}, false, facts()));
        EXPECT_TRUE(actions.notice().isActive());
        EXPECT_EQ(actions.notice().secondsLeft(), 1);
        // No event loop has run since runEnded(), so the first tick must have been sent from
        // inside that call.
        ASSERT_GE(ticks.size(), 1) << "the window hears the count at once";
        EXPECT_EQ(std::get<0>(ticks.calls[0]), 1);

        ASSERT_TRUE(finished.wait()) << c.method;
        EXPECT_TRUE(std::get<0>(finished.calls[0]));
        // The whole list is compared, so a second call, or the method of the other case, would
        // fail here too.
        EXPECT_EQ(desktop.logind.calls, (std::vector<test::FakeLogind::Call>{{c.method, false}}))
            << "never a password dialog in the night";
        ASSERT_EQ(desktop.notifications.shown.size(), 1u);
        EXPECT_EQ(desktop.notifications.shown[0].summary, title);
        EXPECT_EQ(desktop.notifications.shown[0].body, QString::fromUtf8(c.body));
        // In desktop notifications the key "default" is the action invoked by a click on the
        // notification itself, which is how the click cancels.
        EXPECT_EQ(desktop.notifications.shown[0].actions, (QStringList{"default", "取消"}));
        // The closing travels over the bus apart from the finished signal, so it may arrive later
        // and has to be waited for.
        EXPECT_TRUE(within(10s, [&] { return !desktop.notifications.closed.empty(); }))
            << "the notice goes when its time is up";
        EXPECT_FALSE(actions.notice().isActive());
    }
}

TEST(AfterRunTest, TheNoticeIsCancelledFromTheWindowOrByAClickOnItsNotification)
{
    Desktop desktop;
    AfterRunActions byWindow(title, systemStandIn(desktop.session.address, QStringLiteral("window")), 200ms);
    AfterRunActions byClick(title, systemStandIn(desktop.session.address, QStringLiteral("click")), 200ms);
    // Three times as long as the other two notices: when this one finishes, both 200 ms deadlines
    // have passed, and a power-off that had not been cancelled would already have been requested.
    AfterRunActions left(title, systemStandIn(desktop.session.address, QStringLiteral("left")), 600ms);
    Heard<> cancelledInWindow(&byWindow.notice(), &EndNotice::cancelled);
    Heard<> cancelledByClick(&byClick.notice(), &EndNotice::cancelled);
    Finished leftDone(&left, &AfterRunActions::finished);

    ASSERT_TRUE(byWindow.runEnded({AfterRun::PowerOff, {}}, false, facts()));
    ASSERT_TRUE(byClick.runEnded({AfterRun::PowerOff, {}}, false, facts()));
    ASSERT_TRUE(left.runEnded({AfterRun::Suspend, {}}, false, facts()));
    byWindow.notice().cancel();
    // Checked without waiting: cancel() sends the signal before it returns.
    EXPECT_EQ(cancelledInWindow.size(), 1u);
    EXPECT_FALSE(byWindow.notice().isActive());
    EXPECT_EQ(byWindow.notice().secondsLeft(), 0);
    // The fake numbers its notifications from 41, so 42 exists only once the second one has
    // arrived. The first is shown as well, although its notice was cancelled before the event loop
    // ran.
    ASSERT_TRUE(within(10s, [&] { return desktop.notifications.shown.size() == 3; }));
    desktop.notifications.invokeDefault(42);  // the second notice's notification
    ASSERT_TRUE(cancelledByClick.wait());
    EXPECT_FALSE(byClick.notice().isActive());

    // The notice left alone ends after the two cancelled ones would have.
    ASSERT_TRUE(leftDone.wait());
    EXPECT_EQ(desktop.logind.calls, (std::vector<test::FakeLogind::Call>{{"Suspend", false}}))
        << "neither cancelled notice powered off";
    // Closings come over the bus, so the first entry may be read only after they have arrived.
    EXPECT_TRUE(within(10s, [&] { return desktop.notifications.closed.size() >= 2; }));
    EXPECT_EQ(desktop.notifications.closed[0], 41u) << "the notice cancelled in the window takes its notification away";
}

TEST(AfterRunTest, NothingHappensAfterARunTheUserStoppedOrWhenNothingIsChosen)
{
    Desktop desktop;
    // With only 10 ms of notice, an action started by mistake would soon show itself.
    AfterRunActions actions(title, systemStandIn(desktop.session.address, QStringLiteral("stopped")), 10ms);
    Heard<> quit(&actions, &AfterRunActions::quitRequested);
    const QString marker = test::homeDir() + QStringLiteral("/ran");
    for (const AfterRun action : {AfterRun::Quit, AfterRun::Suspend, AfterRun::PowerOff, AfterRun::Command}) {
        // The second argument, true, says that the user stopped the run. The return value false
        // tells the caller that nothing will follow, so there is no finished signal to wait for.
        EXPECT_FALSE(actions.runEnded({action, QStringLiteral("touch ") + marker}, true, facts()))
            << afterRunCode(action).toStdString();
        EXPECT_FALSE(actions.notice().isActive());
    }
    // Here the run ended by itself, and it is the choice of Nothing that makes the answer false.
    EXPECT_FALSE(actions.runEnded({AfterRun::Nothing, {}}, false, facts()));
    EXPECT_EQ(quit.size(), 0u);

    EXPECT_TRUE(actions.runEnded({AfterRun::Quit, {}}, false, facts()));
    // The request to quit is sent inside runEnded(), so it is counted without waiting.
    EXPECT_EQ(quit.size(), 1u) << "quitting needs no notice";
    // The checks for emptiness below mean something only after messages already on their way have
    // had the chance to arrive.
    test::roundTrip();
    EXPECT_TRUE(desktop.notifications.shown.empty());
    EXPECT_TRUE(desktop.logind.calls.empty());
    // The Command case in the loop would have created this file if the stopped run had still
    // started its command.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(AfterRunTest, ARefusalOrAMissingBusIsTold)
{
    Desktop desktop;
    desktop.logind.refuse = true;
    AfterRunActions refused(title, systemStandIn(desktop.session.address, QStringLiteral("refused")), 10ms);
    Finished refusedDone(&refused, &AfterRunActions::finished);
    // A refusal does not change the return value: true means that the action was taken on, and the
    // failure is told later through finished.
    ASSERT_TRUE(refused.runEnded({AfterRun::PowerOff, {}}, false, facts()));
    ASSERT_TRUE(refusedDone.wait());
    EXPECT_FALSE(std::get<0>(refusedDone.calls[0]));
    // The reason is the D-Bus error name and its message, joined by a colon and a space.
    EXPECT_EQ(std::get<1>(refusedDone.calls[0]),
              QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
                             "Interactive authentication required."));

    // No bus listens at this path, so the connection is never made. The notice still runs its
    // course, and the failure is told at its end.
    AfterRunActions noBus(
        title, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")),
        10ms);
    Finished noBusDone(&noBus, &AfterRunActions::finished);
    ASSERT_TRUE(noBus.runEnded({AfterRun::Suspend, {}}, false, facts()));
    ASSERT_TRUE(noBusDone.wait());
    EXPECT_FALSE(std::get<0>(noBusDone.calls[0]));
    const QString why = std::get<1>(noBusDone.calls[0]);
    // Only the beginning is compared; what follows it is left open.
    EXPECT_TRUE(why.startsWith(QStringLiteral("无法连接系统总线"))) << why.toStdString();
}

TEST(AfterRunTest, TheCommandGetsTheRunsFactsInItsEnvironmentAndNothingOfThemAsCode)
{
    Desktop desktop;
    AfterRunActions actions(title, systemStandIn(desktop.session.address, QStringLiteral("command")));
    Finished done(&actions, &AfterRunActions::finished);
    const QString home = test::homeDir();
    RunFacts hostile = facts();
    // The path tries three ways into a shell: a semicolon, $( ) and backquotes. Each would create
    // a file of its own, so a failure shows which one got through.
    hostile.reportPath = home + QStringLiteral("/r.json; touch ") + home + QStringLiteral("/injected $(touch ") + home +
                         QStringLiteral("/injected2) `touch ") + home + QStringLiteral("/injected3`");

    // The user asks for a shell by naming one; the facts stay in the environment.
    const QString envFile = home + QStringLiteral("/env.txt");
    // In sh -c, the word after the script becomes $0 and the next one $1, so the output goes to
    // envFile. printf repeats its format for each argument and writes six lines. The shell does
    // not evaluate the content of the quoted variables again.
    ASSERT_TRUE(actions.runEnded(
        {AfterRun::Command, QStringLiteral("sh -c 'printf \"%s\\n\" \"$QUORVEX_RUN\" \"$QUORVEX_TOTAL\" "
                                           "\"$QUORVEX_DOWNLOADED\" \"$QUORVEX_FAILED\" \"$QUORVEX_NOT_DOWNLOADED\" "
                                           "\"$QUORVEX_REPORT\" > \"$1\"' sh ") +
                                envFile},
        false, hostile, DoneCommand::Mode::Wait));
    // In Wait mode finished comes after the command has exited, so the file is complete when it is
    // read.
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(std::get<0>(done.calls[0])) << std::get<1>(done.calls[0]).toStdString();
    EXPECT_EQ(fileText(envFile), QStringLiteral("12\n20\n17\n2\n1\n") + hostile.reportPath + u'\n');
    for (const char* name : {"/injected", "/injected2", "/injected3"})
        EXPECT_FALSE(QFile::exists(home + QString::fromLatin1(name))) << name;

    // Without a shell the words are the program's arguments as they stand.
    const QString odd = home + QStringLiteral("/a file; $HOME `x`");
    // The earlier result must go, or wait() would return at once with it.
    done.calls.clear();
    ASSERT_TRUE(actions.runEnded(
        {AfterRun::Command, QStringLiteral("touch \"") + home + QStringLiteral("/a file; $HOME `x`\"")}, false, facts(),
        DoneCommand::Mode::Wait));
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(std::get<0>(done.calls[0]));
    EXPECT_TRUE(QFile::exists(odd));
    // One file is the proof that the quoted words reached touch as a single argument.
    EXPECT_EQ(QDir(home).entryList({QStringLiteral("a file*")}, QDir::Files).size(), 1);

    // Four ways to fail: a non-zero exit status, a program that does not exist, shell syntax
    // without a shell, and a blank line. For each, runEnded() still returns true and the reason
    // comes through finished.
    const struct {
        QString command;
        QString why;
    } failures[] = {
        {QStringLiteral("sh -c 'exit 3'"), QStringLiteral("命令退出，状态 3")},
        {QStringLiteral("quorvex-no-such-program --x"), QStringLiteral("无法运行命令 quorvex-no-such-program：")},
        {QStringLiteral("ls | rm -rf ") + home, QStringLiteral("“|”只有 shell 才懂，请写成 sh -c '…'")},
        {QStringLiteral("  "), QStringLiteral("没有要运行的命令")},
    };
    for (const auto& f : failures) {
        done.calls.clear();
        ASSERT_TRUE(actions.runEnded({AfterRun::Command, f.command}, false, facts(), DoneCommand::Mode::Wait));
        ASSERT_TRUE(done.wait()) << f.command.toStdString();
        EXPECT_FALSE(std::get<0>(done.calls[0]));
        // A prefix is enough because more text may follow, as after the colon for the program that
        // cannot be run.
        EXPECT_TRUE(std::get<1>(done.calls[0]).startsWith(f.why)) << std::get<1>(done.calls[0]).toStdString();
    }
    EXPECT_TRUE(QDir(home).exists()) << "the piped line was never run";

    // The window's command lives on by itself: this process hears of it only through the folder.
    const QString detached = home + QStringLiteral("/detached");
    QFileSystemWatcher folder({home});
    done.calls.clear();
    ASSERT_TRUE(actions.runEnded({AfterRun::Command, QStringLiteral("touch ") + detached}, false, facts()));
    ASSERT_TRUE(done.wait());
    // Without Wait, success says only that the command was started; the file it makes may appear
    // later and is waited for separately.
    EXPECT_TRUE(std::get<0>(done.calls[0]));
    EXPECT_TRUE(within(10s, [&] { return QFile::exists(detached); }));
}

TEST(AfterRunTest, ACommandLineSplitsAsAShellWouldWithoutAnythingElseAShellDoes)
{
    // Blanks, tabs and line breaks part words, and quoted pieces that touch join into one:
    // a'b'"c"d gives abcd. Inside double quotes a backslash is dropped before a quote, a backslash
    // or $, but kept before n. Variables, ~ and * stay as typed. An operator standing alone is
    // refused, while the one inside a;b is plain text; an open quote or an empty line gives no
    // words.
    const struct {
        QString line;
        std::optional<QStringList> words;
    } cases[] = {
        {"notify-send 下载完成", QStringList{"notify-send", "下载完成"}},
        {"  a\tb\n c  ", QStringList{"a", "b", "c"}},
        {"cp '/媒体/我的 文件' \"$HOME/x\"", QStringList{"cp", "/媒体/我的 文件", "$HOME/x"}},
        {R"(echo "a \"b\" \\ \$ \n")", QStringList{"echo", R"(a "b" \ $ \n)"}},
        {R"(a\ b c\'d)", QStringList{"a b", "c'd"}},
        {"x '' \"\"", QStringList{"x", "", ""}},
        {"a'b'\"c\"d", QStringList{"abcd"}},
        {"echo *.zip ~ $PATH", QStringList{"echo", "*.zip", "~", "$PATH"}},
        {"echo a;b", QStringList{"echo", "a;b"}},
        {"echo '|' \\|", QStringList{"echo", "|", "|"}},
        {"echo a ; rm x", std::nullopt},
        {"a && b", std::nullopt},
        {"a > f", std::nullopt},
        {"echo 'open", std::nullopt},
        {"echo \"open", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(splitCommandLine(c.line, &why), c.words) << c.line.toStdString();
        // The reason is filled in exactly when there are no words, so a caller may test either
        // one.
        EXPECT_EQ(why.isEmpty(), c.words.has_value()) << c.line.toStdString();
    }
}

TEST(AfterRunTest, TheChoicesHaveTheirWordsAndLabels)
{
    // Each choice must survive the way to its word and back, or a stored choice would come back as
    // another.
    for (const AfterRun action :
         {AfterRun::Nothing, AfterRun::Quit, AfterRun::Suspend, AfterRun::PowerOff, AfterRun::Command})
        EXPECT_EQ(afterRunFromCode(afterRunCode(action)), action);
    // An unknown word gives nothing rather than some default action.
    EXPECT_EQ(afterRunFromCode(u"shutdown"), std::nullopt);
    EXPECT_EQ(afterRunLabel(AfterRun::Nothing), QStringLiteral("什么也不做"));
    EXPECT_EQ(afterRunLabel(AfterRun::PowerOff), QStringLiteral("关机"));
}
