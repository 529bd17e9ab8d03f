// quorvexctl-page: quorvexctl's run with the webpage method. quorvexctl hands "run --method page"
// over to this program, which carries the browser engine, so that quorvexctl itself starts small.
#include "cli/Cli.h"

#include "gui/common/BrowserModule.h"
#include "gui/download/WebpageMethod.h"

#include <QGuiApplication>

#include <memory>

using namespace quorvex;

namespace {
// The method on a page without a view, made when the first page is fetched.
PageFetcher webpageMethod(DownloadUi& ui, const QString& caCertificateFile)
{
    struct Method {
        std::unique_ptr<browser::Page> page;  // outlives the method that uses it
        std::unique_ptr<WebpageMethod> method;
    };
    auto made = std::make_shared<Method>();
    made->method = std::make_unique<WebpageMethod>(
        [state = made.get()]() -> browser::Page* {
            std::optional<Failure> failure;
            browser::Engine* engine = browserEngine(&failure);
            if (browserSandboxTurnedOff())
                cli::err() << QStringLiteral("quorvexctl: 以 root 身份运行，浏览器的沙箱已关闭"
                                             " running as root: the browser's sandbox is off")
                           << Qt::endl;
            if (!engine) {
                cli::err() << QStringLiteral("quorvexctl: 浏览器无法启动 the browser cannot start: ")
                           << failure->description << Qt::endl;
                return nullptr;
            }
            state->page = engine->makePage();
            return state->page.get();
        },
        ui);
    made->method->caCertificateFile = caCertificateFile;
    return [made, fetch = made->method->fetcher()](const QString& url, const QString& userAgent, int file,
                                                  const std::function<bool()>& stopped) {
        return fetch(url, userAgent, file, stopped);
    };
}
}  // namespace

int main(int argc, char** argv)
{
    // No display is needed: pages are drawn offscreen, without a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --disable-gpu");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) != QLatin1String("run"))
        return cli::usageError(QStringLiteral("用法 usage: quorvexctl run --method page ... (quorvexctl run --help)"));
    args.removeFirst();
    return cli::finish(cli::run(args, webpageMethod));
}
