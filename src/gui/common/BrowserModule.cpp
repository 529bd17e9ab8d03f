#include "gui/common/BrowserModule.h"

#include "browser/BrowserEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Qt Gui's own hook for the context that GL users share: the browser engine shares its views' one.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace quorvex {

namespace {
// Installed below the program as lib/…/quorvex/; in the build tree where it was built.
QString modulePath()
{
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../" QUORVEX_BROWSER_INSTALLED);
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(QUORVEX_BROWSER_BUILT);
}

// The engine, linked in, would make this context before the application object; loaded later it
// expects it to exist already.
void shareGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

browser::Engine* load(std::optional<Failure>& failure)
{
    shareGlContext();
    QLibrary module(modulePath());
    const auto entry = reinterpret_cast<browser::EngineEntry>(module.resolve(browser::engineEntryName));
    if (!entry) {
        failure = Failure{0, module.errorString()};
        return nullptr;
    }
    return entry();
}
}  // namespace

browser::Engine* browserEngine(std::optional<Failure>* failure)
{
    static std::optional<Failure> failed;
    static browser::Engine* const engine = load(failed);
    if (failure)
        *failure = failed;
    return engine;
}

}  // namespace quorvex
