#include "gui/download/WebpageMethod.h"

#include "core/base/Wait.h"
#include "core/download/DownloadUi.h"
#include "core/download/OpenFile.h"
#include "core/download/Storing.h"
#include "core/net/Tls.h"
#include "core/settings/Settings.h"

#include <QDateTime>
#include <QPointer>

#include <cerrno>

namespace quorvex {

namespace {
// Reading the document is one request to the page; a page that does not answer within this is hung.
constexpr std::chrono::seconds readLimit(10);
}  // namespace

WebpageMethod::WebpageMethod(std::function<browser::Page*()> makePage, DownloadUi& ui, QObject* parent)
    : QObject(parent), makePage_(std::move(makePage)), ui_(ui)
{
}

PageFetcher WebpageMethod::fetcher()
{
    return [this](const QString& url, const QString& userAgent, int file, const std::function<bool()>& stopped) {
        const bool ok = WebDownloadHTTPFile(url, file, stopped, userAgent);
        return PageResult{ok, ok ? QString() : lastError_};
    };
}

WebpageMethod::~WebpageMethod()
{
    // The page may outlive the method (the window's pane does): it must not call back.
    if (page_)
        page_->setEvents({});
}

browser::Page* WebpageMethod::page()
{
    if (made_)
        return page_;
    made_ = true;
    page_ = makePage_();
    if (!page_)
        return nullptr;
    // Events of a load that began before the current request, or outside one, change no state.
    page_->setEvents({
        .started = [this] { started_ = awaiting_; },
        .progress = [this](int percent) { progressChange(percent); },
        .finished =
            [this](bool ok) {
                if (!awaiting_ || !started_)
                    return;
                pageComplete_ = true;
                loaded_ = ok;
                emit pageCompleted();
            },
        .certificateError = [this](const browser::CertificateError& error) { return acceptCertificate(error); },
    });
    return page_;
}

bool WebpageMethod::acceptCertificate(const browser::CertificateError& error)
{
    using Kind = browser::CertificateError::Kind;
    const net::Trust trust =
        net::Trust::withFile(caCertificateFile ? *caCertificateFile : settings::read(keys::caCertificates));
    std::optional<net::TlsProblem> problem = net::TlsProblem::Unverified;
    switch (error.kind) {
    case Kind::Untrusted:
        problem = trust.checkChain(error.chain, error.url.host());
        break;
    case Kind::WrongHost:
        problem = net::TlsProblem::WrongHost;
        break;
    case Kind::Date:
        problem = !error.chain.isEmpty() && error.chain.first().effectiveDate() > QDateTime::currentDateTimeUtc()
                      ? net::TlsProblem::NotYetValid
                      : net::TlsProblem::Expired;
        break;
    case Kind::Revoked:
        problem = net::TlsProblem::Revoked;
        break;
    case Kind::Other:
        break;
    }
    if (!problem)
        return true;
    refusal_ = trust.reasonFor(*problem) + QStringLiteral("：") + error.description;
    return false;
}

void WebpageMethod::progressChange(int percent)
{
    // The bar shows progress / 10 of (maximum + 1) / 10, here in tenths to stay whole; the engine
    // counts in percent. A negative progress is passed over.
    constexpr int maximum = 100;
    if (percent < 0)
        return;
    ui_.setProgressMaximum(maximum + 1);
    ui_.setProgressValue(percent);
}

bool WebpageMethod::WebDownloadHTTPFile(const QString& url, int file, const std::function<bool()>& stopped,
                                        const QString& userAgent)
{
    lastError_.clear();
    browser::Page* page = this->page();
    if (!page)
        return false;
    pageComplete_ = loaded_ = started_ = false;
    refusal_.clear();
    awaiting_ = true;
    page->setUserAgent(userAgent);
    page->load(QUrl(url));
    const WaitEnd end = Wait(this)
                            .until(this, &WebpageMethod::pageCompleted)
                            .timeout(timeLimit)
                            .stopWhen(stopped)
                            .exec();
    awaiting_ = false;
    if (end == WaitEnd::Destroyed)
        return false;
    if (end == WaitEnd::Stopped || (pageComplete_ && !loaded_))
        return fail(*page);
    // The window may be closed while events run: then neither it nor its page is there any more.
    const QPointer<WebpageMethod> alive(this);
    letPendingEventsRun();
    std::optional<browser::Markup> markup = alive ? readMarkup(*page) : std::nullopt;
    if (!alive)
        return false;
    if (end == WaitEnd::TimedOut)
        page->stop();  // taken as far as it has loaded
    if (!markup || !markup->current || isBrowserErrorPage(markup->html))
        return fail(*page);

    // The page reads the same when opened from disk: in the character set it was read in, which its
    // markup is made to declare.
    if (!replaceOpenFile(file, savedPage(markup->html, markup->characterSet))) {
        lastError_ = qt_error_string(errno);
        ui_.setErrorLine(lastError_);
        return false;
    }
    return true;
}

std::optional<browser::Markup> WebpageMethod::readMarkup(browser::Page& page)
{
    // A late answer to an earlier request is dropped.
    const int request = ++readCount_;
    markup_.reset();
    page.readMarkup([self = QPointer<WebpageMethod>(this), request](std::optional<browser::Markup> markup) {
        if (!self || request != self->readCount_)
            return;
        self->markup_ = std::move(markup);
        emit self->markupArrived();
    });
    const WaitEnd end = Wait(this).until(this, &WebpageMethod::markupArrived).timeout(readLimit).exec();
    // A renderer that does not answer would hold up every later page it is given.
    if (end == WaitEnd::TimedOut)
        page.renew();
    if (end != WaitEnd::Finished)
        return std::nullopt;
    return std::move(markup_);
}

bool WebpageMethod::fail(browser::Page& page)
{
    if (!refusal_.isEmpty()) {
        lastError_ = refusal_;
        ui_.setErrorLine(refusal_);
    }
    page.stop();
    letPendingEventsRun();
    return false;
}

}  // namespace quorvex
