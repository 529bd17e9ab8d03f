#pragma once

#include "browser/BrowserEngine.h"
#include "core/download/ItemContext.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvex {

class DownloadUi;

// The webpage method "网页法": a page is loaded in the browser and saved as the browser holds it once
// its scripts have run. It works on one page, made on first need: the window's browser pane, or a
// page without a view for quorvexctl. Every load of that page, also one the user started for
// viewing, drives the progress bar.
class WebpageMethod : public QObject {
    Q_OBJECT
public:
    // makePage gives the page; nullptr when the browser cannot start. It is called once.
    WebpageMethod(std::function<browser::Page*()> makePage, DownloadUi& ui, QObject* parent = nullptr);
    ~WebpageMethod() override;

    // How long a page may take before it is taken as far as it has loaded.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // The file of certificates the page trusts beside the system's store; unset: the setting
    // "下载设置" → "证书", read when a certificate needs it.
    std::optional<QString> caCertificateFile;

    // The page, made on the first call.
    browser::Page* page();

    // Loads url and saves its markup into the open file, through its descriptor. True when a
    // document was loaded, without an error status from the server, is not an error page, and was
    // saved. A stop of the item (stopped turns true) ends the load and fails. The page asks with the
    // user agent given; "": the engine's own.
    bool WebDownloadHTTPFile(const QString& url, int file, const std::function<bool()>& stopped,
                             const QString& userAgent = {});
    // Why the last page failed, as the error line told it; empty when nothing more is known.
    const QString& lastError() const { return lastError_; }
    // The method as a run's items fetch pages with it.
    PageFetcher fetcher();

signals:
    void pageCompleted();
    void markupArrived();

private:
    void progressChange(int percent);
    // True when the certificate the engine refused is one the user's certificates vouch for.
    bool acceptCertificate(const browser::CertificateError& error);
    std::optional<browser::Markup> readMarkup(browser::Page& page);
    bool fail(browser::Page& page);

    std::function<browser::Page*()> makePage_;
    DownloadUi& ui_;
    browser::Page* page_ = nullptr;
    bool made_ = false;
    // The load this method waits for: begun after its request, complete, and with a document.
    bool awaiting_ = false;
    bool started_ = false;
    bool pageComplete_ = false;
    bool loaded_ = false;
    int readCount_ = 0;
    std::optional<browser::Markup> markup_;
    QString refusal_;  // why the last certificate was refused, for the error line
    QString lastError_;
};

}  // namespace quorvex
