#include "LocalServer.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "core/download/Records.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace quorvex;
using namespace quorvex::test;
using namespace std::chrono_literals;

namespace {
const QString secret = QStringLiteral("serve-test-secret");

// Waits in an event loop, so the daemon and nginx keep answering, until done() holds.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    // What another process does wakes no event loop here: a timer makes it look again.
    QTimer poll;
    poll.start(50);
    return Wait(nullptr).stopWhen(done).timeout(limit).exec() == WaitEnd::Stopped;
}

// quorvexctl serve as a home server runs it, on a free port, saving into the test's folder.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning()) << nginx.errorLog().toStdString();
        QFile file(homeDir() + QStringLiteral("/secret"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret.toUtf8() + "\n");
    }
    void TearDown() override
    {
        if (daemon && daemon->state() != QProcess::NotRunning) {
            daemon->kill();
            daemon->waitForFinished();
        }
    }

    void startDaemon()
    {
        daemon = std::make_unique<QProcess>();
        daemon->setProgram(QStringLiteral(QUORVEXCTL));
        daemon->setArguments({"serve", "--rpc-port", "0", "--rpc-secret-file", homeDir() + "/secret", "--folder",
                              save, "-j", "2"});
        daemon->start();
        ASSERT_TRUE(daemon->waitForStarted());
        ASSERT_TRUE(within(20s, [&] { return daemon->canReadLine() || daemon->state() == QProcess::NotRunning; }));
        port = QString::fromUtf8(daemon->readLine()).trimmed().section(QLatin1Char(' '), -1);
        ASSERT_GT(port.toInt(), 0) << daemon->readAllStandardError().toStdString();
    }
    // quorvexctl rpc against the daemon; the result as JSON.
    QJsonValue call(const QString& method, const QString& params = QStringLiteral("[]"))
    {
        QProcess p;
        p.setProgram(QStringLiteral(QUORVEXCTL));
        p.setArguments({"rpc", method, params, "--port", port, "--secret", secret});
        p.start();
        // Blocking: the daemon is a process of its own, and a wait in a loop here may be calling.
        EXPECT_TRUE(p.waitForFinished(30000));
        const QByteArray output = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << method.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson("[" + output + "]").array().first();
    }
    QString statusOf(const QString& gid)
    {
        return call("tellStatus", QStringLiteral("[\"%1\",[\"status\"]]").arg(gid)).toObject().value("status").toString();
    }
    // Bytes of the file the daemon keeps for the address, as a later run would continue it.
    qint64 keptOf(const QString& url)
    {
        const std::optional<ResumeRecord> record = resume::read(url, save);
        return record ? record->kept.bytes() : 0;
    }
    int endOf(QProcess& p)
    {
        EXPECT_TRUE(within(30s, [&] { return p.state() == QProcess::NotRunning; }));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QStringList asked(const QString& name) const
    {
        return nginx.accessLog().split(u'\n', Qt::SkipEmptyParts).filter(name);
    }

    const QString save = homeDir() + QStringLiteral("/save/");
    NginxServer nginx;
    std::unique_ptr<QProcess> daemon;
    QString port;
};
}  // namespace

// Killed during a run, the daemon loses nothing: started again it has every pushed item with its
// gid, headers and pause, and continues the kept bytes; aria2.shutdown ends it cleanly.
TEST_F(ServeTest, KilledDuringARunItLosesNothing)
{
    const QByteArray body = patternBytes(96 * 1024);  // six seconds at the slow rate
    ASSERT_TRUE(nginx.addFile(QStringLiteral("big.bin"), body));
    ASSERT_TRUE(nginx.addFile(QStringLiteral("small.bin"), "small"));
    startDaemon();
    const QString bigUrl = nginx.url(QStringLiteral("/slow/big.bin"));
    const QString big = call("addUri", QStringLiteral("[[\"%1\"]]").arg(bigUrl)).toString();
    const QString small = call("addUri", QStringLiteral(R"([["%1"],{"header":["Cookie: login=yes"],"pause":"true"}])")
                                             .arg(nginx.url(QStringLiteral("/needs-cookie/small.bin"))))
                              .toString();
    EXPECT_EQ(statusOf(small), "paused");
    ASSERT_TRUE(within(20s, [&] { return keptOf(bigUrl) > 0; })) << "a checkpoint of the transfer";
    ::kill(pid_t(daemon->processId()), SIGKILL);
    ASSERT_EQ(endOf(*daemon), -1);

    startDaemon();
    EXPECT_EQ(statusOf(small), "paused");
    EXPECT_EQ(call("unpause", QStringLiteral("[\"%1\"]").arg(small)).toString(), small);
    ASSERT_TRUE(within(30s, [&] { return statusOf(big) == "complete" && statusOf(small) == "complete"; }))
        << statusOf(big).toStdString() << " " << statusOf(small).toStdString();
    EXPECT_EQ(readFile(save + QStringLiteral("big.bin")), body);
    EXPECT_EQ(readFile(save + QStringLiteral("small.bin")), "small") << "fetched with its cookie";
    const QStringList bigAsked = asked(QStringLiteral("big.bin"));
    ASSERT_EQ(bigAsked.size(), 2) << nginx.accessLog().toStdString();
    EXPECT_TRUE(bigAsked[1].startsWith(QStringLiteral("206 "))) << "the rest only: " << bigAsked[1].toStdString();

    EXPECT_EQ(call("shutdown").toString(), "OK");
    EXPECT_EQ(endOf(*daemon), 0) << daemon->readAllStandardError().toStdString();
}

// SIGTERM stops the items on their way as the stop button does and ends the daemon; the next start
// continues them.
TEST_F(ServeTest, SigtermEndsCleanlyKeepingTheUnfinishedItem)
{
    const QByteArray body = patternBytes(64 * 1024);
    ASSERT_TRUE(nginx.addFile(QStringLiteral("slow.bin"), body));
    startDaemon();
    const QString url = nginx.url(QStringLiteral("/slow/slow.bin"));
    const QString gid = call("addUri", QStringLiteral("[[\"%1\"]]").arg(url)).toString();
    ASSERT_TRUE(within(20s, [&] {
        return call("tellStatus", QStringLiteral("[\"%1\"]").arg(gid)).toObject().value("completedLength").toString().toLongLong() > 0;
    }));
    ::kill(pid_t(daemon->processId()), SIGTERM);
    EXPECT_EQ(endOf(*daemon), 0);
    EXPECT_TRUE(daemon->readAllStandardError().contains("stopped; every unfinished item is kept"));
    EXPECT_GT(keptOf(url), 0) << "its bytes are kept";
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("slow.bin")));

    startDaemon();
    ASSERT_TRUE(within(30s, [&] { return statusOf(gid) == "complete"; })) << statusOf(gid).toStdString();
    EXPECT_EQ(readFile(save + QStringLiteral("slow.bin")), body);
    const QStringList slowAsked = asked(QStringLiteral("slow.bin"));
    ASSERT_EQ(slowAsked.size(), 2) << nginx.accessLog().toStdString();
    EXPECT_TRUE(slowAsked[1].startsWith(QStringLiteral("206 "))) << slowAsked[1].toStdString();
}
