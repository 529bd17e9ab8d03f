#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The embedded browser, built as a module of its own that the program loads on first use: neither
// the window nor quorvexctl pays for the browser engine until a page is shown or fetched. Only Qt
// and standard types cross between the program and the module.
namespace quorvex::browser {

// A server's certificate that failed the engine's own check, which knows the system's store alone.
struct CertificateError {
    enum class Kind { Untrusted, WrongHost, Date, Revoked, Other };
    Kind kind = Kind::Other;
    QUrl url;
    QList<QSslCertificate> chain;  // the server's certificate first
    QString description;           // the engine's words
};

// What a page tells its owner while it loads.
struct PageEvents {
    std::function<void()> started;              // a load of the top-level document began
    std::function<void(int percent)> progress;  // how far it is
    // The top-level document is complete; frames do not count. ok is false when the load failed
    // (refused, aborted, stopped) or the server answered with a status of 400 or more.
    std::function<void(bool ok)> finished;
    // True lets the load go on with the certificate; unset, or false, refuses it and the load fails.
    std::function<bool(const CertificateError& error)> certificateError;
};

// The document as it stands, scripts included, and the character set it was read in.
struct Markup {
    QString html;
    QString characterSet;
    bool current = false;  // the document is the one the last load() asked for, not one before it
};

// A page of the browser. It raises no dialogs and writes no console, refuses new windows, ignores a
// script's window.close(), keeps its cache in memory only, and never hands an address to another
// program.
class Page {
public:
    virtual ~Page() = default;
    virtual void setEvents(PageEvents events) = 0;
    virtual void load(const QUrl& url) = 0;
    // The user agent this page's later loads send; "" for the engine's own.
    virtual void setUserAgent(const QString& userAgent) = 0;
    virtual void stop() = 0;
    // The markup of the document's root element, given to done when the page has read it; nullopt
    // when there is no document.
    virtual void readMarkup(std::function<void(std::optional<Markup>)> done) = 0;
    // Ends the document and the renderer that runs it, even one whose scripts never yield, and
    // leaves the page blank; a later load starts in a new renderer. Events stay as they are set.
    virtual void renew() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // A view to place in the browser pane, blank, and its page, which the view owns.
    struct View {
        QWidget* widget;
        Page* page;
    };
    virtual View makeView(QWidget* parent) = 0;
    // A page without a view, for fetching where there is no window.
    virtual std::unique_ptr<Page> makePage() = 0;
};

// The module's one entry point: the engine, made on the first call.
using EngineEntry = Engine* (*)();
inline constexpr char engineEntryName[] = "quorvexBrowserEngine";

}  // namespace quorvex::browser
