#pragma once

#include "core/probe/Prober.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvex {

class DownloadList;
struct Activity;

// The lines and the bar an analysis writes. The main window shows them; quorvexctl has no use for them.
class AnalysisHost {
public:
    virtual ~AnalysisHost() = default;
    virtual void setProgressCaption(const QString& text) = 0;  // Label3
    virtual void setStateCaption(const QString& text) = 0;     // Label4
    virtual void setStatusLine(const QString& text) = 0;       // Label5
    virtual void setSizeLine(const QString& text) = 0;         // Label10
    virtual void setProgressMaximum(qint64 maximum) = 0;       // ProgressBar1
    virtual void setProgressValue(qint64 value) = 0;
};

// The size column's text for a size in bytes: thousands of bytes as "#,##0.00", followed by "KB"
// when asked for.
QString analysedSize(qint64 bytes, bool withUnit);
// The progress bar's tooltip: the analysis while one runs, else the download run's progress, else empty.
QString progressToolTip(const Activity& activity, int value, int maximum);

// Link analysis over the download list: finds out whether each checked item's link exists, follows
// its redirects by rewriting the item's address and file type, and writes its size column. Every
// reply goes into the analysis log.
class LinkAnalysis {
public:
    // Redirects followed for one item at most; a longer chain, a loop included, ends "不存在".
    static constexpr int redirectLimit = 20;

    LinkAnalysis(AnalysisHost& host, DownloadList& list, Activity& activity);
    LinkAnalysis(const LinkAnalysis&) = delete;
    LinkAnalysis& operator=(const LinkAnalysis&) = delete;

    // One item, before the download run fetches it; the log then holds the last address probed.
    void 验证链接文件大小(int index);
    // "分析文件大小": the checked items from the top, up to "同时下载数" of them probed at once, with
    // the progress bar; returns when all are done. The log keeps each item's lines together, in
    // list order. Refused (false) while a download run or another analysis is going.
    bool analyseAll();
    // "停止分析": the probes stop waiting; their items end and a batch ends with them.
    void stop();

    const QString& analysisLog() const { return log_; }
    // A fixed probe time-out instead of the setting.
    void setTimeout(std::chrono::seconds timeout) { fixedTimeout_ = timeout; }
    // A fixed number of items probed at once instead of the setting.
    void setItemsAtOnce(int items) { fixedItemsAtOnce_ = items; }
    // A fixed file of certificates trusted beside the system's store instead of the setting.
    void setCaCertificateFile(const QString& file) { fixedCaFile_ = file; }
    // Cookies for the sites whose rules name no cookie file of their own.
    void setCookieFile(const QString& file) { cookieFile_ = file; }
    // A checked item of a batch has its final texts; index is where it stands now. failure is why
    // its last probe's secure connection was refused, or "".
    std::function<void(int index, const QString& failure)> onItemEnd;
    // The header lines of an item's own, by its key, for a probe of url (store::requestHeaderLines);
    // none when not set.
    std::function<QList<QByteArray>(const QString& key, const QString& url)> ownHeaders;

private:
    enum class Mode { Single, Batch };
    class Batch;

    void removeFragment(int index);
    // The status line and the log heading as the item's address is probed.
    void announce(int index, QString& log);
    // Probes the item's address and writes the outcome. True when it redirected and the item, at
    // its index as updated, is to be probed again at its new address.
    bool probeOnce(int& index, const QString& key, int hops);
    // Writes what the probe of url found; true when it redirected and the item is to be probed anew.
    bool outcome(int index, const QString& url, int hops, Mode mode, const Probe& answer);
    // The item with this key, at index or elsewhere now that events have run; 0 when it left the list.
    int locate(int index, const QString& key) const;
    void startLog();
    // Reads the settings the probes of this analysis use.
    void readSettings();

    AnalysisHost& host_;
    DownloadList& list_;
    Activity& activity_;
    QString log_;
    Prober prober_;
    std::optional<std::chrono::seconds> fixedTimeout_;
    std::optional<int> fixedItemsAtOnce_;
    std::optional<QString> fixedCaFile_;
    QString cookieFile_;
    ProbeSettings settings_;
    int itemsAtOnce_ = 1;
};

}  // namespace quorvex
