/*
 * Checks that showing the window loads nothing of the browser engine and that pressing the pane's
 * button brings the engine in. The process's own memory map is read before and after the click,
 * while two observers, put in place just before it, catch the override cursor and the info and
 * debug messages. The first half holds only in a process where nothing has loaded the engine
 * earlier.
 */
#include "TestHome.h"
#include "TestWindow.h"
#include "core/base/Wait.h"

#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace quorvex;

namespace {
bool browserEngineMapped()
{
    // A loaded shared library is listed in the process's map by its file name. A map that cannot
    // be opened gives false, the same answer as not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// The notes (not the warnings) that would reach the terminal while it is installed.
struct Messages {
    // Static because a Qt message handler is a plain function with no object to write to.
    static inline QStringList seen;
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtInfoMsg || type == QtDebugMsg)
            seen << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }
    // Installing returns the handler that was there before, which the destructor puts back.
    QtMessageHandler previous = qInstallMessageHandler(record);
    ~Messages() { qInstallMessageHandler(previous); }
};

// The cursor shown while the pane's view goes in.
class CursorWhileMade : public QObject {
public:
    explicit CursorWhileMade(QWidget* pane) { pane->installEventFilter(this); }
    std::optional<Qt::CursorShape> shape;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The event reaches the pane when the view becomes its child. Without an override cursor
        // at that moment the shape stays empty and the comparison fails.
        if (event->type() == QEvent::ChildAdded && QGuiApplication::overrideCursor())
            shape = QGuiApplication::overrideCursor()->shape();
        return false;
    }
};
}  // namespace

TEST(BrowserPaneTest, NothingOfTheBrowserUntilThePaneIsUsed)
{
    test::TestWindow w;
    w.show();
    letPendingEventsRun();
    EXPECT_FALSE(browserEngineMapped()) << "the window starts without the browser engine";
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "and without a GL context for it";
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);

    const Messages messages;
    const CursorWhileMade cursor(w.controls().WebBrowser1);
    w.controls().Command8->click();
    EXPECT_EQ(w.controls().listStack->currentWidget(), w.controls().WebBrowser1);
    EXPECT_NE(w.findChild<QWidget*>(QStringLiteral("WebBrowser1View")), nullptr);
    EXPECT_TRUE(browserEngineMapped());
    EXPECT_EQ(cursor.shape, Qt::WaitCursor) << "a busy cursor while the pane is made";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and the user's cursor after";
    letPendingEventsRun();
    EXPECT_TRUE(Messages::seen.isEmpty()) << "the browser's start-up notes stay in its categories:\n"
                                          << Messages::seen.join(u'\n').toStdString();
}
