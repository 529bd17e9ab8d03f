#pragma once

#include <QByteArray>
#include <QString>

namespace quorvex::test {

// The temporary home of the running test: HOME and the XDG folders point below it.
QString homeDir();
QString configDir();    // XDG_CONFIG_HOME
QString dataDir();      // XDG_DATA_HOME
QString downloadDir();  // XDG_DOWNLOAD_DIR
QString runtimeDir();   // XDG_RUNTIME_DIR, readable by the user only

// Gives the current test a fresh, empty home and settings store; called before every test.
void freshHome();

// The process's local time zone, as TZ sets it, for the life of the object; the one before after.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const QByteArray& rule);
    ~LocalTimeZone();
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

private:
    QByteArray saved_;
    bool had_;
};

// The soft and hard limits of open files of a running process, as /proc tells them.
struct OpenFileLimits {
    QByteArray soft, hard;
};
OpenFileLimits openFileLimitsOf(qint64 pid);

// Berlin's time, given by its rule so that no zone files are needed: summer time from the last
// Sunday of March, 02:00 → 03:00, to the last Sunday of October, 03:00 → 02:00.
inline const QByteArray berlinTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// Installs the listener that calls freshHome() before each test and sets the process-wide
// variables tests rely on (offscreen widgets, the web engine's sandbox).
void setUpTestProcess(int& argc, char** argv);

}  // namespace quorvex::test
