/*
 * Gives tests a home of their own, so that files and settings of one don't reach the next.
 * freshHome swaps in new temporary folders and points the environment and QSettings at them; the
 * path functions read whichever folder is current. setUpTestProcess makes the first home and
 * registers a listener that replaces it as a test starts.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace quorvex::test {

namespace {
// Null until freshHome has run, so the path functions must not be called earlier. Replacing the
// pointer deletes the old folder with its contents.
std::unique_ptr<QTemporaryDir> current;
// Beside the home, not in it: tests look at what lands in the home.
std::unique_ptr<QTemporaryDir> currentRuntime;

QString sub(const char* name)
{
    return current->filePath(QString::fromLatin1(name));
}

// OnTestStart comes before the fixture is constructed, so SetUp already sees the new home. Files
// made in SetUpTestSuite lie in the home before it.
class FreshHomeListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { freshHome(); }
};
}  // namespace

QString homeDir()
{
    return current->path();
}
QString configDir()
{
    return sub("config");
}
QString dataDir()
{
    return sub("data");
}
QString downloadDir()
{
    return sub("Downloads");
}
QString runtimeDir()
{
    return currentRuntime->path();
}

OpenFileLimits openFileLimitsOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            // Cuts off the 14 characters of the label and collapses the column padding: "Max open
            // files   1024   4096   files" gives "1024", "4096", "files", soft limit first.
            const QList<QByteArray> fields = line.mid(14).simplified().split(' ');
            if (fields.size() >= 2)
                return {fields[0], fields[1]};
        }
    }
    return {};
}

// Whether TZ was set is kept apart from its value, because qgetenv returns an empty array for both
// unset and empty, and the two can mean different zones. Nested objects must end in reverse order
// to restore the right value.
LocalTimeZone::LocalTimeZone(const QByteArray& rule) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", rule);
    ::tzset();
}

LocalTimeZone::~LocalTimeZone()
{
    if (had_)
        qputenv("TZ", saved_);
    else
        qunsetenv("TZ");
    ::tzset();
}

void freshHome()
{
    current = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvex-test-XXXXXX"));
    for (const char* name : {"config", "data", "Downloads"})
        QDir().mkpath(sub(name));
    // A runtime folder of the test's own, as private as the desktop makes it: the window's channel lives there.
    currentRuntime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvex-run-XXXXXX"));
    qputenv("HOME", homeDir().toUtf8());
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    qputenv("XDG_DATA_HOME", dataDir().toUtf8());
    qputenv("XDG_DOWNLOAD_DIR", downloadDir().toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
    // QSettings keeps the folder it saw first; point it at this test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir());
}

// Call this before the application object is created, as Qt picks its platform plugin then.
void setUpTestProcess(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    ::testing::InitGoogleMock(&argc, argv);
    // Code that runs before the first test starts, such as a suite's setup, needs a home too.
    freshHome();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
}

}  // namespace quorvex::test
