#include "DialogWatcher.h"
#include "EventLoop.h"
#include "LocalServer.h"
#include "NginxServer.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/list/ItemTexts.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quorvex;

// The browser engine starts once in a process: every case here starts it its own way, and ctest
// runs each case in a process of its own.
namespace {
struct PageRun {
    test::NginxServer nginx;
    QString save = test::homeDir() + QStringLiteral("/save/");

    PageRun()
    {
        EXPECT_TRUE(nginx.isRunning());
        EXPECT_TRUE(nginx.addFile(QStringLiteral("p.htm"), "<html><body>page</body></html>"));
        settings::write(keys::saveFolder, save);
    }

    // Runs two page items with the webpage method in a shown window.
    void run(test::TestWindow& window)
    {
        window.show();
        window.state().runtime.useDownloadMethod = false;
        DownloadList& list = window.state().list;
        for (const char* name : {"1", "2"})
            list.setChecked(list.add(QString::fromLatin1(name), QString::fromLatin1(name), nginx.url("/p.htm"),
                                     QStringLiteral("htm")),
                            true);
        window.controls().Command1->click();
        test::waitForTheRun(window);
    }

    QStringList temporaryFiles() const { return QDir(save).entryList({QStringLiteral("Down_*.dat")}, QDir::Files); }
};
}  // namespace

TEST(WindowBrowserStartTest, AsRootTheBrowserStartsWithoutItsSandbox)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root cannot start the engine's sandbox";
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");  // as a user starts the window
    PageRun pages;
    test::TestWindow window;
    test::DialogWatcher watcher;
    pages.run(window);
    const DownloadList& list = window.state().list;
    EXPECT_EQ(list.item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(list.item(2).state(), itemtexts::stateDownloaded);
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}

TEST(WindowBrowserStartTest, ABrowserThatCannotStartFailsTheItemsAndTheWindowStays)
{
    // The engine's helper program is there but cannot run: the engine would end the process.
    const QString unrunnable = test::homeDir() + QStringLiteral("/QtWebEngineProcess");
    ASSERT_TRUE(test::writeFile(unrunnable, "not a program"));
    qputenv("QTWEBENGINEPROCESS_PATH", unrunnable.toLocal8Bit());
    PageRun pages;
    test::TestWindow window;
    test::DialogWatcher watcher;
    pages.run(window);

    EXPECT_TRUE(window.isVisible());
    const DownloadList& list = window.state().list;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1).state(), itemtexts::stateFailed);
    EXPECT_EQ(list.item(2).state(), itemtexts::stateFailed);
    ASSERT_EQ(watcher.messages.size(), 1u) << "told once: " << watcher.texts().join(u'|').toStdString();
    EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(watcher.messages[0].text.startsWith(QStringLiteral("浏览器无法启动：")));
    EXPECT_GT(watcher.messages[0].text.size(), QStringLiteral("浏览器无法启动：").size()) << "and why";
    EXPECT_TRUE(test::endsProgram([&] { window.controls().Command2->click(); }));
    EXPECT_TRUE(pages.temporaryFiles().isEmpty());
}
