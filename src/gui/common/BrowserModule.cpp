#include "gui/common/BrowserModule.h"

#include "browser/BrowserEngine.h"
#include "core/base/Wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt Gui's own hook for the context that GL users share: the browser engine shares its views' one.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace quorvex {

namespace {
// Installed below the program as lib/…/quorvex/; in the build tree where it was built.
QString installedOrBuilt(const QString& installed, const QString& built)
{
    const QString below = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + installed;
    return QFileInfo::exists(below) ? below : built;
}

bool sandboxTurnedOff_ = false;

// The engine's sandbox cannot start as root, and the engine would end the program for it.
void sandboxOffForRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    sandboxTurnedOff_ = true;
}

// The engine ends the process that starts it when it cannot start: a process of its own tries
// first, and its last line of standard error says why it could not.
std::optional<Failure> tryStart()
{
    QProcess check;
    check.setStandardOutputFile(QProcess::nullDevice());
    check.start(
        installedOrBuilt(QStringLiteral(QUORVEX_BROWSER_CHECK_INSTALLED), QStringLiteral(QUORVEX_BROWSER_CHECK_BUILT)),
        QStringList());
    if (!check.waitForStarted())
        return Failure{0, check.errorString()};
    if (Wait(&check).until(&check, &QProcess::finished).timeout(std::chrono::seconds(30)).exec() != WaitEnd::Finished) {
        check.kill();
        check.waitForFinished();
        return Failure{0, QStringLiteral("timed out")};
    }
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
        return std::nullopt;
    // The engine's log lines begin with [process:thread:time:LEVEL:source(line)].
    static const QRegularExpression logPrefix(QStringLiteral("^\\[[^\\]]*\\] *"));
    const QStringList lines =
        QString::fromLocal8Bit(check.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString why = lines.value(lines.size() - 1).remove(logPrefix).left(500);
    why.removeIf([](QChar c) { return !c.isPrint(); });
    why = why.trimmed();
    if (why.isEmpty())
        why = check.exitStatus() == QProcess::CrashExit ? check.errorString()
                                                        : QStringLiteral("exit status %1").arg(check.exitCode());
    return Failure{check.exitCode(), why};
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
    sandboxOffForRoot();
    failure = tryStart();
    if (failure)
        return nullptr;
    shareGlContext();
    QLibrary module(installedOrBuilt(QStringLiteral(QUORVEX_BROWSER_INSTALLED), QStringLiteral(QUORVEX_BROWSER_BUILT)));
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

bool browserSandboxTurnedOff()
{
    return sandboxTurnedOff_;
}

}  // namespace quorvex
