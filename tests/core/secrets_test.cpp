/*
 * Checks where a secret ends up: in the database when no Secret Service runs on the session bus,
 * and in the keyring when one does. The bus is found through an environment variable, which each
 * test unsets or points at a private bus before it first asks for the keyring. Reading the
 * database directly beside the general read shows which of the two places holds the value.
 */
#include "QtPrint.h"
#include "StoreFiles.h"
#include "TestHome.h"
#include "core/base/Wait.h"
#include "core/store/Secrets.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {
const QString name = QStringLiteral("代理服务器/密码");

// A session bus of the test's own, and on it, when asked, a real Secret Service: Debian's
// gnome-keyring-daemon, headless, its login keyring made and unlocked with a password on its input.
struct TestDesktop {
    // Declared first and stopped last, since the keyring is a client of this bus.
    QProcess bus;
    QProcess keyring;

    TestDesktop()
    {
        // The daemon prints its address as one line on its output. Reading that line has to wait
        // until it has come, here at most ten seconds.
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        EXPECT_TRUE(bus.waitForStarted() && bus.waitForReadyRead(10000));
        // Must be set before anything connects to the session bus, because the connection is made
        // from this variable. The line's newline is trimmed off, as it is no part of the address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }
    bool startKeyring()
    {
        // Watching begins before the daemon is started, so that a registration between the start
        // and the wait is not missed.
        QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.secrets"), QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        Wait wait(nullptr);
        wait.until(&watcher, &QDBusServiceWatcher::serviceRegistered).timeout(20s);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {"--foreground", "--components=secrets", "--unlock"});
        if (!keyring.waitForStarted())
            return false;
        keyring.write("keyring of the test");
        // Closing the input marks the end of the password, which the daemon reads up to the end of
        // the stream.
        keyring.closeWriteChannel();
        // The service may be there already, and then there is nothing to wait for. Otherwise the
        // wait ends with the registration, or fails after its 20 seconds.
        return store::keyringRuns() || wait.exec() == WaitEnd::Finished;
    }
    ~TestDesktop()
    {
        // The keyring goes before the bus it is connected to. In a test that never started it,
        // both calls return at once.
        for (QProcess* p : {&keyring, &bus}) {
            p->terminate();
            p->waitForFinished();
        }
    }
};
}  // namespace

TEST(SecretsTest, WithoutASecretServiceTheDatabaseKeepsThem)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    store::Database db;
    test::openDatabase(db);
    EXPECT_FALSE(store::keyringRuns());
    ASSERT_TRUE(store::writeSecret(db, name, QStringLiteral("pw 1")));
    EXPECT_EQ(store::readDatabaseSecret(db, name), QStringLiteral("pw 1"));
    EXPECT_EQ(store::readSecret(db, name), QStringLiteral("pw 1"));
    // Writing a null text is how a secret is removed; the call still reports success.
    ASSERT_TRUE(store::writeSecret(db, name, QString()));
    EXPECT_EQ(store::readSecret(db, name), QString());
}

TEST(SecretsTest, ABusWithoutASecretServiceIsNoKeyring)
{
    TestDesktop desktop;
    store::Database db;
    test::openDatabase(db);
    EXPECT_FALSE(store::keyringRuns()) << "one that would only be started on demand does not count";
    ASSERT_TRUE(store::writeSecret(db, name, QStringLiteral("pw")));
    EXPECT_EQ(store::readDatabaseSecret(db, name), QStringLiteral("pw"));
}

TEST(SecretsTest, WhereAKeyringRunsItKeepsThemAndWhatTheDatabaseHeldMovesThere)
{
    TestDesktop desktop;
    ASSERT_TRUE(desktop.startKeyring()) << desktop.keyring.readAllStandardError().toStdString();
    store::Database db;
    test::openDatabase(db);
    // Kept while no keyring ran.
    ASSERT_TRUE(store::writeDatabaseSecret(db, name, QStringLiteral("from the database")));

    // This read has a side effect: it finds the value in the database, hands it to the keyring and
    // clears the database's copy. The second read below can therefore be answered by the keyring
    // alone.
    EXPECT_EQ(store::readSecret(db, name), QStringLiteral("from the database"));
    EXPECT_EQ(store::readDatabaseSecret(db, name), QString()) << "moved into the keyring";
    EXPECT_EQ(store::readSecret(db, name), QStringLiteral("from the database")) << "the keyring has it";

    ASSERT_TRUE(store::writeSecret(db, name, QStringLiteral("密码 2")));
    EXPECT_EQ(store::readDatabaseSecret(db, name), QString()) << "never in the database while a keyring runs";
    EXPECT_EQ(store::readSecret(db, name), QStringLiteral("密码 2"));
    ASSERT_TRUE(store::writeSecret(db, name, QString()));
    EXPECT_EQ(store::readSecret(db, name), QString()) << "removed from the keyring";
}
