#include "core/probe/LinkAnalysis.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/probe/UrlRoutines.h"
#include "core/settings/Settings.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <deque>

namespace quorvex {

namespace {
namespace text {
const QString lineEnd = QStringLiteral("\r\n");
const QString analysing = QStringLiteral("正在分析：");
const QString analysisProgress = QStringLiteral("分析进度：");
const QString downloadState = QStringLiteral("下载状态：");
const QString downloadProgress = QStringLiteral("下载进度：");
const QString logHeader = QStringLiteral("Quorvex 分析网页：");
const QString logHeading = QStringLiteral("分析网址：");
const QString clickToStop = QStringLiteral(" 网页文件大小分析：点击=>停止");
const QString noType = QStringLiteral("htm");
}  // namespace text

QString plainNumber(double value)
{
    return QString::number(value, 'g', 7);
}
}  // namespace

QString analysedSize(qint64 bytes, bool withUnit)
{
    // Grouped with "," whatever the system's locale. Whole numbers only: a double is not exact
    // beyond 2^53 bytes, and the hundredths round half up as the decimal value says.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    const qint64 hundredths = bytes / 10 + (bytes % 10 >= 5 ? 1 : 0);
    return grouped.toString(hundredths / 100) + QLatin1Char('.') +
           QString::number(hundredths % 100).rightJustified(2, QLatin1Char('0')) +
           (withUnit ? QStringLiteral("KB") : QString());
}

QString progressToolTip(const Activity& activity, int value, int maximum)
{
    if (!activity.stopAnalysis)
        return plainNumber(value) + QLatin1Char('/') + plainNumber(maximum) + text::clickToStop;
    if (activity.isDownloading) {
        const double percent = maximum > 0 ? double(value) * 100 / maximum : 0;
        return plainNumber(value) + QLatin1Char('/') + plainNumber(maximum) + QLatin1Char('/') + plainNumber(percent) +
               QStringLiteral(" %");
    }
    return {};
}

LinkAnalysis::LinkAnalysis(AnalysisHost& host, DownloadList& list, Activity& activity)
    : host_(host), list_(list), activity_(activity), prober_(log_, activity)
{
    prober_.showWaiting = [this](const QString& t) { host_.setSizeLine(t); };
}

void LinkAnalysis::stop()
{
    activity_.stopAnalysis = true;
}

void LinkAnalysis::startLog()
{
    log_ = text::logHeader + text::lineEnd + QLatin1Char('(') +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(')');
}

void LinkAnalysis::readSettings()
{
    settings_ = ProbeSettings::read();
    if (fixedTimeout_)
        settings_.timeout = *fixedTimeout_;
    if (fixedCaFile_)
        settings_.trust = net::Trust::withFile(*fixedCaFile_);
    if (!cookieFile_.isEmpty()) {
        settings_.cookieFile = cookieFile_;
        settings_.readCookies();
    }
}

int LinkAnalysis::locate(int index, const QString& key) const
{
    if (index >= 1 && index <= list_.count() && list_.item(index).key == key)
        return index;
    for (int i = 1; i <= list_.count(); ++i) {
        if (list_.item(i).key == key)
            return i;
    }
    return 0;
}

void LinkAnalysis::removeFragment(int index)
{
    const QString& url = list_.item(index).url();
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype rest = scheme < 0 ? 2 : scheme + 3;
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash < rest)
        return;
    const qsizetype hash = url.indexOf(QLatin1Char('#'), slash);
    if (hash >= 0)
        list_.setSubItem(index, UrlColumn, url.left(hash));
}

void LinkAnalysis::验证链接文件大小(int index)
{
    const QString key = list_.item(index).key;
    readSettings();
    for (int hops = 0; (index = locate(index, key)) != 0; ++hops) {
        removeFragment(index);
        host_.setStateCaption(text::analysing);
        activity_.stopAnalysis = false;
        startLog();  // each hop starts the log anew: it shows the last address
        if (!list_.item(index).checked)
            break;
        list_.makeVisible(index);
        if (!probeOnce(index, key, hops))
            break;
    }
    host_.setSizeLine(QString());
    host_.setStatusLine(QString());
    host_.setStateCaption(text::downloadState);
    activity_.stopAnalysis = true;
}

// A batch as jobs on the window's event loop: each checked item is a job that probes its address
// hop by hop, advanced by its prober's signal, so that up to itemsAtOnce_ probes wait at once. The
// next item from the top starts as one ends. A job writes its log lines into a part of its own,
// which joins the analysis log once every item above it is done: the log reads in list order.
class LinkAnalysis::Batch : public QObject {
public:
    Batch(LinkAnalysis& analysis, int count) : a_(analysis), count_(count) {}
    // Returns when every job is done, or stopped.
    void run();

private:
    struct Job;
    struct Part {
        QString log;
        Job* job = nullptr;  // while it runs
        bool done = false;
    };
    // One checked item; index is where it stood when last looked for.
    struct Job : QObject {
        Job(Batch& batch, int index, const QString& key, Part& part, const Activity& activity)
            : QObject(&batch), index(index), key(key), part(part), prober(log, activity)
        {
        }
        int index;
        QString key;
        Part& part;
        int hops = 0;
        QString url;
        QString log;
        Prober prober;
        bool done = false;
    };

    void advance();
    void start(int index);
    void hop(Job& job);
    void probed(Job& job);
    void conclude(Job& job);
    void finish(Job& job);
    void stopAll();
    void settle();
    void flush();
    void showProgress(int value);
    // The next item from the top: the one after the last looked at, found by its key.
    int next() const;

    LinkAnalysis& a_;
    const int count_;
    std::deque<Part> parts_;  // in list order; the done ones at the front leave for the log
    int running_ = 0;
    int cursor_ = 0;  // the last item looked at
    QString cursorKey_;
    int shown_ = 0;  // the bar's value
    bool exhausted_ = false;
    bool stopping_ = false;
    bool over_ = false;
    Wait* wait_ = nullptr;
};

void LinkAnalysis::Batch::run()
{
    Wait wait(nullptr);
    wait_ = &wait;
    settle();
    if (!over_) {
        wait.stopWhen([this] { return a_.activity_.stopAnalysis; }).exec();
        if (!over_) {
            stopping_ = true;  // stopped, or the application quits
            settle();
        }
    }
    wait_ = nullptr;
}

void LinkAnalysis::Batch::settle()
{
    stopping_ = stopping_ || a_.activity_.stopAnalysis;
    if (stopping_)
        stopAll();
    else
        advance();
    flush();
    showProgress(parts_.empty() ? cursor_ : parts_.front().job->index);
    if (running_ == 0 && (stopping_ || exhausted_)) {
        over_ = true;
        if (wait_)
            wait_->finish();
    }
}

int LinkAnalysis::Batch::next() const
{
    if (cursor_ == 0)
        return 1;
    const int at = a_.locate(cursor_, cursorKey_);
    return at == 0 ? cursor_ : at + 1;  // gone: the item that took its place is next
}

void LinkAnalysis::Batch::advance()
{
    while (running_ < a_.itemsAtOnce_ && !exhausted_) {
        const int i = next();
        if (i > a_.list_.count()) {
            exhausted_ = true;
            break;
        }
        cursor_ = i;
        cursorKey_ = a_.list_.item(i).key;
        flush();
        showProgress(parts_.empty() ? i : parts_.front().job->index);
        if (a_.list_.item(i).checked) {
            a_.list_.makeVisible(i);
            start(i);
        }
        if (a_.activity_.stopAnalysis) {
            stopping_ = true;
            stopAll();
            break;
        }
    }
}

void LinkAnalysis::Batch::start(int index)
{
    Part& part = parts_.emplace_back();
    auto* job = new Job(*this, index, a_.list_.item(index).key, part, a_.activity_);
    part.job = job;
    ++running_;
    // Label10 counts the wait of the first item still open.
    job->prober.showWaiting = [this, job](const QString& text) {
        if (parts_.front().job == job)
            a_.host_.setSizeLine(text);
    };
    // Queued: the next hop never starts inside the socket's own signal.
    connect(
        &job->prober, &Prober::ended, job, [this, job] { probed(*job); }, Qt::QueuedConnection);
    hop(*job);
}

void LinkAnalysis::Batch::hop(Job& job)
{
    job.index = a_.locate(job.index, job.key);
    if (job.index == 0)
        return finish(job);
    a_.removeFragment(job.index);
    job.url = a_.list_.item(job.index).url();
    if (!probeScheme(job.url)) {
        a_.list_.setSubItem(job.index, SizeColumn, itemtexts::sizeUnknown);
        return finish(job);
    }
    a_.announce(job.index, job.log);
    job.prober.ownHeaders = a_.ownHeaders ? a_.ownHeaders(job.key, job.url) : QList<QByteArray>();
    if (!job.prober.begin(job.url, a_.settings_))
        conclude(job);  // nothing to connect to: the reset answer
}

void LinkAnalysis::Batch::probed(Job& job)
{
    if (job.done)
        return;
    conclude(job);
    settle();
}

void LinkAnalysis::Batch::conclude(Job& job)
{
    job.index = a_.locate(job.index, job.key);
    if (job.index != 0 && a_.outcome(job.index, job.url, job.hops, Mode::Batch, job.prober.probe()) &&
        !a_.activity_.stopAnalysis) {
        ++job.hops;
        return hop(job);
    }
    finish(job);
}

void LinkAnalysis::Batch::finish(Job& job)
{
    job.done = true;
    --running_;
    job.prober.cancel();
    job.part.log = std::move(job.log);
    job.part.done = true;
    job.part.job = nullptr;
    const int index = job.index;
    job.deleteLater();  // its socket goes now, not when the batch ends
    if (index != 0 && a_.onItemEnd)
        a_.onItemEnd(index, job.prober.probe().failure);
}

void LinkAnalysis::Batch::stopAll()
{
    for (Part& part : parts_) {
        if (!part.job)
            continue;
        Job& job = *part.job;
        job.prober.cancel();
        job.index = a_.locate(job.index, job.key);
        if (job.index != 0)
            a_.outcome(job.index, job.url, job.hops, Mode::Batch, job.prober.probe());
        finish(job);
    }
}

void LinkAnalysis::Batch::flush()
{
    while (!parts_.empty() && parts_.front().done) {
        a_.log_ += parts_.front().log;
        parts_.pop_front();
    }
}

void LinkAnalysis::Batch::showProgress(int value)
{
    value = std::min(value, count_ + 1);
    if (value == shown_)
        return;
    shown_ = value;
    a_.host_.setProgressValue(value);
}

bool LinkAnalysis::analyseAll()
{
    if (activity_.busy())
        return false;
    const int n = list_.count();
    if (n == 0)
        return true;
    host_.setProgressCaption(text::analysisProgress);
    host_.setStateCaption(text::analysing);
    host_.setProgressMaximum(n + 1);
    host_.setProgressValue(0);
    activity_.stopAnalysis = false;
    startLog();
    readSettings();
    itemsAtOnce_ =
        counts::itemsAtOnce.clamp(fixedItemsAtOnce_ ? *fixedItemsAtOnce_ : settings::number(keys::itemsAtOnce));

    Batch(*this, n).run();

    host_.setProgressValue(0);
    host_.setSizeLine(QString());
    host_.setStatusLine(QString());
    host_.setProgressCaption(text::downloadProgress);
    host_.setStateCaption(text::downloadState);
    activity_.stopAnalysis = true;
    return true;
}

void LinkAnalysis::announce(int index, QString& log)
{
    const QString& name = list_.item(index).linkName;
    const QString url = withMaskedPassword(list_.item(index).url());
    log += text::lineEnd + text::lineEnd + text::logHeading + name + QLatin1Char('(') + url + QLatin1Char(')') +
           text::lineEnd + text::lineEnd;
    host_.setStatusLine(name + QLatin1Char('(') + url + QLatin1Char(')'));
}

bool LinkAnalysis::probeOnce(int& index, const QString& key, int hops)
{
    const QString url = list_.item(index).url();
    if (!probeScheme(url)) {
        list_.setSubItem(index, SizeColumn, itemtexts::sizeUnknown);
        return false;
    }
    announce(index, log_);
    prober_.ownHeaders = ownHeaders ? ownHeaders(key, url) : QList<QByteArray>();
    prober_.获取重定向网址2(url, settings_);

    if ((index = locate(index, key)) == 0 || !outcome(index, url, hops, Mode::Single, prober_.probe()) ||
        activity_.stopAnalysis)
        return false;
    index = locate(index, key);
    return index != 0;
}

bool LinkAnalysis::outcome(int index, const QString& url, int hops, Mode mode, const Probe& answer)
{
    if (!answer.linkExists) {
        list_.setSubItem(index, SizeColumn, itemtexts::sizeMissing);
        return false;
    }
    list_.setSubItem(index, SizeColumn,
                     answer.probeSize < 1 ? itemtexts::sizeExistsUnknown
                                          : analysedSize(answer.probeSize, mode == Mode::Single));
    if (answer.redirectLocation.isEmpty()) {
        if (answer.probeSize == 0 && list_.item(index).fileType().isEmpty())
            list_.setSubItem(index, FileTypeColumn, text::noType);
        return false;
    }
    if (hops >= redirectLimit) {
        list_.setSubItem(index, SizeColumn, itemtexts::sizeMissing);
        return false;
    }
    QString target = answer.redirectLocation;
    if (!target.contains(QLatin1String("://"), Qt::CaseInsensitive))
        target = resolveLinkUrl(target, url);
    list_.setSubItem(index, UrlColumn, target);
    list_.setSubItem(index, FileTypeColumn, urlFileType(target));
    // A batch job's next hop starts from the event loop anyway.
    if (mode == Mode::Single)
        letPendingEventsRun();
    return true;
}

}  // namespace quorvex
