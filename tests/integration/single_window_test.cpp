#include "TestHome.h"
#include "Within.h"
#include "core/base/Wait.h"
#include "core/desktop/InstanceChannel.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/resource.h>

using namespace quorvex;
using namespace std::chrono_literals;
using test::within;

namespace {
// The program as the desktop starts it, offscreen, with the test's home; setup runs in the child
// before the program does.
std::unique_ptr<QProcess> startWindow(const QStringList& args = {}, const std::function<void()>& setup = {})
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(QUORVEX_DOWNLOAD));
    p->setArguments(args);
    p->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    if (setup)
        p->setChildProcessModifier(setup);
    p->start();
    EXPECT_TRUE(p->waitForStarted());
    return p;
}

QString channel()
{
    return desktop::channelName(store::databaseFile(settings::productFolder())).value_or(QString());
}

// True once a window answers on the channel; a starting one has no signal to wait for, so it is asked again.
bool windowAnswers()
{
    // 300 tries with a pause of 100 ms give a starting window about 30 seconds, plus the time the
    // sends take.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (desktop::sendToWindow(channel(), {}) == desktop::Delivery::Delivered)
            return true;
        Wait(nullptr).timeout(100ms).exec();
    }
    return false;
}

bool endsWith(QProcess& p, int status)
{
    // The state is waited for first, because the exit code means something only after a normal
    // exit.
    return within(30s, [&p] { return p.state() == QProcess::NotRunning; }) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == status;
}
}  // namespace

TEST(SingleWindowTest, SecondStartHandsOverAndACrashedWindowIsReplaced)
{
    auto first = startWindow();
    ASSERT_TRUE(windowAnswers());

    auto second = startWindow({QStringLiteral("http://h/a.zip")});
    EXPECT_TRUE(endsWith(*second, 0)) << "the second start leaves it to the first window";
    auto third = startWindow();
    EXPECT_TRUE(endsWith(*third, 0));
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();  // a crash leaves the socket behind
    first->waitForFinished();
    // The leftover file has to be there, or the next start would not meet the case under test.
    ASSERT_TRUE(QFile::exists(channel()));
    auto next = startWindow();
    EXPECT_TRUE(windowAnswers()) << "the next start takes the channel over";
    EXPECT_EQ(next->state(), QProcess::Running);
    next->kill();
    next->waitForFinished();
}

TEST(SingleWindowTest, AWindowWithoutAChannelSaysSoAndStillOpens)
{
    // A link planted where the channel's folder goes: the window must not follow it.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvex/channel");
    ASSERT_TRUE(QDir().mkpath(test::homeDir() + QStringLiteral("/elsewhere")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(QFile::link(test::homeDir() + QStringLiteral("/elsewhere"), folder));

    auto window = startWindow();
    QByteArray errors;
    EXPECT_TRUE(within(30s, [&] {
        errors += window->readAllStandardError();
        return errors.contains("无法建立窗口的通道");
    })) << errors.toStdString();
    EXPECT_TRUE(errors.contains("是一个链接")) << errors.toStdString();
    EXPECT_EQ(window->state(), QProcess::Running) << "the window opens all the same";
    EXPECT_TRUE(QDir(test::homeDir() + QStringLiteral("/elsewhere")).isEmpty());
    window->kill();
    window->waitForFinished();
}

// A session with a low soft limit of open files: the window raises it to the hard one at start.
TEST(SingleWindowTest, TheWindowRaisesItsLimitOfOpenFiles)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GT(limit.rlim_max, rlim_t(256));
    auto window = startWindow({}, [hard = limit.rlim_max] {
        const rlimit low{256, hard};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    ASSERT_TRUE(windowAnswers());
    const test::OpenFileLimits limits = test::openFileLimitsOf(window->processId());
    EXPECT_NE(limits.soft, "256");
    EXPECT_EQ(limits.soft, limits.hard);
    window->kill();
    window->waitForFinished();
}
