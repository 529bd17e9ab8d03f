/*
 * Drives the size analysis from the window, once from the menu and once as a step of a download
 * run. Triggering menuAnalyseSizes returns when the analysis is over, so whatever must be seen or
 * clicked in the middle happens in slots on the progress bar or on the scripted server. Those
 * slots take snapshots or click the bar to stop, and the test body then checks the sizes in the
 * list and that the controls are back at rest. A silent server keeps items open for the tests that
 * stop.
 */
#include "DialogWatcher.h"
#include "Input.h"
#include "NginxServer.h"
#include "QtPrint.h"
#include "ScriptedServer.h"
#include "TestHome.h"
#include "TestWindow.h"
#include "core/list/ItemTexts.h"
#include "core/probe/UrlRoutines.h"
#include "core/settings/Settings.h"
#include "gui/viewer/FramesCode.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quorvex;
using test::DialogWatcher;

namespace {
class WindowAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nginx.isRunning());
        ASSERT_TRUE(nginx.addFile(QStringLiteral("a.zip"), QByteArray(2048, 'a')));
        // Must come before the window is built, so that the window finds the folder whenever it
        // reads the setting.
        settings::write(keys::saveFolder, test::homeDir() + QStringLiteral("/save/"));
        window = std::make_unique<test::TestWindow>();
        ASSERT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
    }
    void add(const QString& name, const QString& url)
    {
        // The file type comes from the URL, not from the name, so names are given without an
        // extension.
        const int i = window->state().list.add(url + name, name, url, urlFileType(url));
        window->state().list.setChecked(i, true);
    }
    const Controls& ui() const { return window->controls(); }
    const DownloadItem& item(int i) const { return window->state().list.item(i); }
    // The tooltip the bar shows when the mouse rests on it now.
    QString barTip() const
    {
        QProgressBar* bar = ui().ProgressBar1;
        // Sends the event that a resting mouse would cause. sendEvent returns after the handlers
        // have run, so a text set at that moment is already there when toolTip() is read.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(bar, &hover);
        return bar->toolTip();
    }

    test::NginxServer nginx;
    DialogWatcher watcher;
    // Declared last and so destroyed first, while the watcher and the server still exist.
    std::unique_ptr<test::TestWindow> window;
};
}  // namespace

TEST_F(WindowAnalysisTest, MenuAnalysesTheCheckedItemsAndShowsTheLog)
{
    for (QAction* entry : {ui().menuAnalyseSizes, ui().menuStopAnalysis, ui().menuViewAnalysis})
        EXPECT_TRUE(entry->isEnabled()) << entry->text().toStdString();
    add(QStringLiteral("a"), nginx.url("/a.zip"));
    add(QStringLiteral("m"), nginx.url("/missing.zip"));

    // Taken while the analysis runs, because the labels and buttons are back to normal by the time
    // trigger() returns.
    struct During {
        bool startEnabled;
        QString label3, label4, tip;
        bool entryEnabled;
    };
    std::vector<During> during;
    QObject::connect(ui().ProgressBar1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value == 2) {
            // The menu entries are brought up to date when the menu is about to show, so the
            // signal is needed before isEnabled() is read.
            emit ui().menuAllChecked->aboutToShow();
            during.push_back({ui().Command1->isEnabled(), ui().Label3->text(), ui().Label4->text(), barTip(),
                              ui().menuAnalyseSizes->isEnabled()});
        }
    });
    ui().menuAnalyseSizes->trigger();

    // Fatal, since the lines below use during[0]; it also checks that the bar reached 2 exactly
    // once.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_FALSE(during[0].startEnabled) << "no run starts during an analysis";
    EXPECT_EQ(during[0].label3, QStringLiteral("分析进度："));
    EXPECT_EQ(during[0].label4, QStringLiteral("正在分析："));
    // The bar's maximum is one more than the number of items: two items give 3, and the second is
    // under way at 2.
    EXPECT_EQ(during[0].tip, QStringLiteral("2/3 网页文件大小分析：点击=>停止"));
    EXPECT_FALSE(during[0].entryEnabled) << "a second analysis cannot start";

    // Kilobytes of 1000 bytes: 2048 / 1000 = 2.048, shown as 2.05.
    EXPECT_EQ(item(1).size(), QStringLiteral("2.05"));
    EXPECT_EQ(item(2).size(), itemtexts::sizeMissing);
    EXPECT_TRUE(ui().Command1->isEnabled());
    EXPECT_EQ(ui().Label3->text(), QStringLiteral("下载进度："));
    EXPECT_EQ(ui().Label4->text(), QStringLiteral("下载状态："));
    EXPECT_EQ(ui().ProgressBar1->value(), 0);
    EXPECT_EQ(barTip(), QString());
    emit ui().menuAllChecked->aboutToShow();
    EXPECT_TRUE(ui().menuAnalyseSizes->isEnabled());
    EXPECT_TRUE(watcher.messages.empty());

    QString caption, shown;
    // The texts are copied out while the viewer is open, and accept() closes it so that the
    // trigger below can return.
    watcher.onDialog = [&](QDialog* dialog) {
        auto* viewer = qobject_cast<FramesCode*>(dialog);
        ASSERT_NE(viewer, nullptr);
        caption = viewer->windowTitle();
        shown = viewer->text();
        viewer->accept();
    };
    ui().menuViewAnalysis->trigger();
    EXPECT_EQ(caption, QStringLiteral("查看分析信息"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Quorvex 分析网页：\n("))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("分析网址：m(") + nginx.url("/missing.zip") + ")"));
}

TEST_F(WindowAnalysisTest, ClickOnTheBarStopsAndClosingWaits)
{
    // Long enough that the click on the bar ends the wait, not the timeout.
    settings::write(keys::analysisTimeout, QStringLiteral("300"));
    test::ScriptedServer silent({}, test::ScriptedServer::Then::Stall);
    add(QStringLiteral("s1"), silent.url("/1.zip"));
    add(QStringLiteral("s2"), silent.url("/2.zip"));
    QObject::connect(ui().ProgressBar1, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value != 1)
            return;
        // Comes before the click that stops, because the refusal is due only while an analysis is
        // under way.
        ui().Command2->click();  // exit during an analysis: refused
        test::mouseClick(ui().ProgressBar1, Qt::LeftButton, QPoint(3, 3));
    });
    ui().menuAnalyseSizes->trigger();

    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("请先停止下载和分析方可退出！")});
    // The item that was interrupted is marked as missing; the one not yet begun keeps its empty
    // size.
    EXPECT_EQ(item(1).size(), itemtexts::sizeMissing);
    EXPECT_EQ(item(2).size(), QString());
    EXPECT_TRUE(window->state().activity.stopAnalysis);
}

TEST_F(WindowAnalysisTest, ItemsAtOnceStopTogetherAtAClickOnTheBar)
{
    settings::write(keys::analysisTimeout, QStringLiteral("5"));
    settings::write(keys::itemsAtOnce, QStringLiteral("3"));
    test::ScriptedServer silent({}, test::ScriptedServer::Then::Stall);
    for (const char* name : {"s1", "s2", "s3"})
        add(QString::fromUtf8(name), silent.url(QStringLiteral("/%1.zip").arg(name)));
    add(QStringLiteral("later"), nginx.url("/a.zip"));
    QString tip;
    QObject::connect(&silent, &test::ScriptedServer::requested, window.get(), [&] {
        // The third request shows that three items are open together, since none of them gets a
        // reply. Stopping earlier would leave fewer than three waiting.
        if (silent.requests() != 3)
            return;
        // Read before the click, because the tip is gone once the analysis has ended.
        tip = barTip();
        test::mouseClick(ui().ProgressBar1, Qt::LeftButton, QPoint(3, 3));
    });
    ui().menuAnalyseSizes->trigger();

    EXPECT_EQ(silent.requests(), 3) << "three waited at once";
    // Four items make a maximum of 5, and the first is still waiting, so the bar stands at 1.
    EXPECT_EQ(tip, QStringLiteral("1/5 网页文件大小分析：点击=>停止")) << "the bar stays at the first item still open";
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(item(i).size(), itemtexts::sizeMissing) << i;
    EXPECT_EQ(item(4).size(), QString());
    EXPECT_TRUE(window->state().activity.stopAnalysis);
    EXPECT_TRUE(ui().Command1->isEnabled());
    EXPECT_EQ(ui().Label3->text(), QStringLiteral("下载进度："));
    EXPECT_EQ(ui().ProgressBar1->value(), 0);
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}

TEST_F(WindowAnalysisTest, RunAnalysesEachItemBeforeFetchingIt)
{
    add(QStringLiteral("a"), nginx.url("/a.zip"));
    add(QStringLiteral("m"), nginx.url("/missing.zip"));
    add(QStringLiteral("r"), nginx.url("/redirect/a.zip"));
    // Turns on the analysis before each fetch, which the sizes and the changed URL below depend
    // on.
    ui().Check3->click();
    ui().Command1->click();
    test::waitForTheRun(*window);

    EXPECT_EQ(item(1).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(item(1).size(), QStringLiteral("2.05KB"));
    // A file found missing is not fetched at all: the item ends as not downloaded rather than
    // failed, and loses its check mark.
    EXPECT_EQ(item(2).state(), itemtexts::stateNotDownloaded);
    EXPECT_EQ(item(2).size(), itemtexts::sizeMissing);
    EXPECT_FALSE(item(2).checked);
    EXPECT_EQ(item(3).state(), itemtexts::stateDownloaded);
    EXPECT_EQ(item(3).url(), nginx.url("/a.zip")) << "the analysis followed the redirect";
    EXPECT_EQ(ui().Label4->text(), QStringLiteral("下载状态："));
    EXPECT_EQ(ui().Label5->text(), QStringLiteral("全部文件下载完毕！"));
    EXPECT_TRUE(window->state().activity.stopAnalysis);
    EXPECT_TRUE(QFile::exists(test::homeDir() + QStringLiteral("/save/a.zip")));
    EXPECT_FALSE(QFile::exists(test::homeDir() + QStringLiteral("/save/m.zip")));
    EXPECT_TRUE(watcher.messages.empty()) << watcher.texts().join(u'|').toStdString();
}
