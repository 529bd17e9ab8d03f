// quorvex-browser-check: starts the browser engine and shows one page in it, then ends. The engine
// ends the process that starts it when it cannot start (as root with its sandbox on, or when its
// helper program cannot run), so the program tries it here before it starts the engine itself.
// Exit status 0 when a page was shown; otherwise the engine's last word is the last line of
// standard error.
#include <QGuiApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>

namespace {
// Only what ends the start reaches standard error, on one line, so the caller can quote it.
void lastWords(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", text.simplified().toLocal8Bit().constData());
}
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --disable-gpu");
    qInstallMessageHandler(lastWords);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    QWebEngineProfile profile;  // off the record
    QWebEnginePage page(&profile);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app, [&app](bool ok) { app.exit(ok ? 0 : 1); });
    // The page needs a renderer: both of the engine's helper processes have started once it shows.
    page.setHtml(QStringLiteral("<p>quorvex</p>"));
    QTimer::singleShot(std::chrono::seconds(20), &app, [&app] {
        std::fprintf(stderr, "no page within 20 s\n");
        app.exit(2);
    });
    return app.exec();
}
