#pragma once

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

// Installs the listener that calls freshHome() before each test and sets the process-wide
// variables tests rely on (offscreen widgets, the web engine's sandbox).
void setUpTestProcess(int& argc, char** argv);

}  // namespace quorvex::test
