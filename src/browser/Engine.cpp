#include "browser/BrowserEngine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace quorvex::browser {

namespace {
Q_LOGGING_CATEGORY(startUpLog, "quorvex.browser", QtCriticalMsg)

QtMessageHandler otherMessages = nullptr;

// The engine starts with notes of its own ("Sandboxing disabled by user.", "No suitable graphics
// backend found" where there is no GPU): they go to the browser's category, quiet unless
// QT_LOGGING_RULES asks for them.
void startUpNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool note = type == QtInfoMsg || type == QtWarningMsg;
    if (!note || qstrcmp(context.category, "default") != 0)
        otherMessages(type, context, text);
    else if (type == QtInfoMsg)
        qCInfo(startUpLog).noquote() << text;
    else
        qCWarning(startUpLog).noquote() << text;
}

// Off the record: cookies and cache live in memory, nothing of a page reaches the disk. Making it
// starts the engine.
QWebEngineProfile* memoryProfile()
{
    static QWebEngineProfile* const made = [] {
        // The engine's report of how it set itself up belongs to its category, not to the terminal.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
        otherMessages = qInstallMessageHandler(startUpNotes);
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        qInstallMessageHandler(otherMessages);
        // A script's window.close() would stop the page loading before anyone could refuse it: in
        // every document it does nothing.
        QWebEngineScript noClose;
        noClose.setInjectionPoint(QWebEngineScript::DocumentCreation);
        noClose.setWorldId(QWebEngineScript::MainWorld);
        noClose.setRunsOnSubFrames(true);
        noClose.setSourceCode(QStringLiteral("Object.defineProperty(window, 'close',"
                                             " {value: function () {}, writable: false, configurable: false});"));
        p->scripts()->insert(noClose);
        return p;
    }();
    return made;
}

// The engine's page as the program wants every page: no dialogs, no windows, no console.
class QuietPage : public QWebEnginePage {
public:
    explicit QuietPage(QObject* parent) : QWebEnginePage(memoryProfile(), parent) {}

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

// A page over an engine page that can be swapped for a fresh one, in the view when there is one.
class EnginePage : public QObject, public Page {
public:
    EnginePage(QWebEngineView* view, QObject* parent) : QObject(parent), view_(view) { renew(); }

    void setEvents(PageEvents events) override { events_ = std::move(events); }
    void setUserAgent(const QString& userAgent) override { userAgent_ = userAgent; }
    void load(const QUrl& url) override
    {
        // The profile is every page's: each load sets its own page's agent, the engine's by default.
        static const QString engineAgent = page_->profile()->httpUserAgent();
        page_->profile()->setHttpUserAgent(userAgent_.isEmpty() ? engineAgent : userAgent_);
        // Marks the document shown so far: a load that never gets a document of its own leaves it.
        page_->runJavaScript(QStringLiteral("window.quorvexEarlier = true;"), QWebEngineScript::ApplicationWorld);
        page_->load(url);
    }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }

    void readMarkup(std::function<void(std::optional<Markup>)> done) override
    {
        // In a world of its own, where the page's scripts cannot redefine what is read.
        page_->runJavaScript(QStringLiteral("document.documentElement ? [document.documentElement.outerHTML,"
                                            " document.characterSet,"
                                            " !window.quorvexEarlier && document.URL !== 'about:blank'] : null"),
                             QWebEngineScript::ApplicationWorld, [done = std::move(done)](const QVariant& result) {
                                 const QVariantList parts = result.toList();
                                 if (parts.size() != 3)
                                     return done(std::nullopt);
                                 done(Markup{parts[0].toString(), parts[1].toString(), parts[2].toBool()});
                             });
    }

    void renew() override
    {
        // A page of a browsing context of its own: the engine gives it a renderer of its own, and
        // deleting the old page ends the old renderer, whatever its scripts are doing.
        QWebEnginePage* const old = page_;
        page_ = new QuietPage(view_ ? static_cast<QObject*>(view_) : this);
        connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
            if (events_.progress)
                events_.progress(percent);
        });
        connect(page_, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
            if (events_.certificateError && events_.certificateError(certificateError(error)))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
        connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                if (events_.started)
                    events_.started();
                return;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                return finish(true);
            case QWebEngineLoadingInfo::LoadFailedStatus:
                // Also a reply of 4xx or 5xx, whatever page came with it: the server did not give
                // the document asked for.
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                return finish(false);
            }
        });
        if (view_)
            view_->setPage(page_);
        delete old;
    }

private:
    QString userAgent_;
    static CertificateError certificateError(const QWebEngineCertificateError& error)
    {
        using Kind = CertificateError::Kind;
        Kind kind = Kind::Other;
        switch (error.type()) {
        case QWebEngineCertificateError::CertificateAuthorityInvalid:
            kind = Kind::Untrusted;
            break;
        case QWebEngineCertificateError::CertificateCommonNameInvalid:
            kind = Kind::WrongHost;
            break;
        case QWebEngineCertificateError::CertificateDateInvalid:
            kind = Kind::Date;
            break;
        case QWebEngineCertificateError::CertificateRevoked:
            kind = Kind::Revoked;
            break;
        default:
            break;
        }
        return {kind, error.url(), error.certificateChain(), error.description()};
    }

    void finish(bool ok)
    {
        if (events_.finished)
            events_.finished(ok);
    }

    QWebEngineView* const view_;
    QWebEnginePage* page_ = nullptr;
    PageEvents events_;
};

class WebEngine : public Engine {
public:
    View makeView(QWidget* parent) override
    {
        auto* view = new QWebEngineView(parent);
        return {view, new EnginePage(view, view)};
    }

    std::unique_ptr<Page> makePage() override { return std::make_unique<EnginePage>(nullptr, nullptr); }
};
}  // namespace

}  // namespace quorvex::browser

extern "C" Q_DECL_EXPORT quorvex::browser::Engine* quorvexBrowserEngine()
{
    static quorvex::browser::WebEngine engine;
    return &engine;
}
