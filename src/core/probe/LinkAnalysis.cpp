#include "core/probe/LinkAnalysis.h"

#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/list/DownloadList.h"
#include "core/list/ItemTexts.h"
#include "core/probe/UrlRoutines.h"

#include <QDateTime>
#include <QLocale>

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
        if (!probeOnce(index, key, hops, Mode::Single))
            break;
    }
    host_.setSizeLine(QString());
    host_.setStatusLine(QString());
    host_.setStateCaption(text::downloadState);
    activity_.stopAnalysis = true;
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

    for (int i = 1; i <= list_.count(); ++i) {
        host_.setProgressValue(std::min(i, n + 1));
        if (list_.item(i).checked) {
            list_.makeVisible(i);
            const QString key = list_.item(i).key;
            int at = i;
            for (int hops = 0;; ++hops) {
                removeFragment(at);
                if (!probeOnce(at, key, hops, Mode::Batch))
                    break;
            }
            if (at == 0) {
                --i;  // the item left the list meanwhile; the one after it took its place
            } else {
                i = at;
                if (onItemEnd)
                    onItemEnd(at);
            }
        }
        if (activity_.stopAnalysis)
            break;
    }

    host_.setProgressValue(0);
    host_.setSizeLine(QString());
    host_.setStatusLine(QString());
    host_.setProgressCaption(text::downloadProgress);
    host_.setStateCaption(text::downloadState);
    activity_.stopAnalysis = true;
    return true;
}

bool LinkAnalysis::probeOnce(int& index, const QString& key, int hops, Mode mode)
{
    const QString url = list_.item(index).url();
    if (!probeScheme(url)) {
        list_.setSubItem(index, SizeColumn, itemtexts::sizeUnknown);
        return false;
    }
    const QString& name = list_.item(index).linkName;
    log_ += text::lineEnd + text::lineEnd + text::logHeading + name + QLatin1Char('(') + url + QLatin1Char(')') +
            text::lineEnd + text::lineEnd;
    host_.setStatusLine(name + QLatin1Char('(') + url + QLatin1Char(')'));
    prober_.获取重定向网址2(url, settings_);

    if ((index = locate(index, key)) == 0 || !outcome(index, url, hops, mode) || activity_.stopAnalysis)
        return false;
    index = locate(index, key);
    return index != 0;
}

bool LinkAnalysis::outcome(int index, const QString& url, int hops, Mode mode)
{
    const Probe& answer = prober_.probe();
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
    letPendingEventsRun();
    return true;
}

}  // namespace quorvex
