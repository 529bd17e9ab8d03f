#include "core/download/Retries.h"

#include <QLocale>
#include <QStringList>

#include <curl/curl.h>

#include <algorithm>

namespace quorvex {

bool isTransientFailure(int curlCode, long status, bool ftp)
{
    switch (curlCode) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:  // the connection closed before any answer
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RANGE_ERROR:  // an answer that was not the range asked for: the next may be
        return true;
    case CURLE_HTTP_RETURNED_ERROR:
        return status == 429 || (status >= 500 && status <= 599);
    case CURLE_OK:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return false;
    default:
        return ftp && status >= 400 && status <= 499;
    }
}

std::optional<std::chrono::seconds> retryAfterWait(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qulonglong seconds = text.toULongLong(&ok);
        // Too many digits for a number is longer than any wait taken.
        if (!ok || seconds > qulonglong(longestRetryAfter.count()))
            return longestRetryAfter;
        return std::chrono::seconds(seconds);
    }
    // The three forms HTTP allows, all in GMT: IMF-fixdate, the obsolete RFC 850 form and asctime's.
    // The weekday says nothing more; Qt would refuse one that does not match a two-digit year's century.
    QString date = QString::fromLatin1(text).simplified();
    const qsizetype comma = date.indexOf(u',');
    date = comma >= 0 ? date.mid(comma + 1).trimmed() : date.section(u' ', 1);
    const QLocale c = QLocale::c();
    QDateTime when;
    for (const QString& format : {QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"),
                                  QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"), QStringLiteral("MMM d HH:mm:ss yyyy")}) {
        when = c.toDateTime(date, format);
        if (when.isValid())
            break;
    }
    if (!when.isValid())
        return std::nullopt;
    when = QDateTime(when.date(), when.time(), Qt::UTC);
    if (when.date().year() < 1970)  // a two-digit year of the RFC 850 form
        when = when.addYears(100);
    const qint64 seconds = std::clamp<qint64>((now.msecsTo(when) + 999) / 1000, 0, longestRetryAfter.count());
    return std::chrono::seconds(seconds);
}

std::chrono::milliseconds retryWait(int attempt, std::chrono::milliseconds firstWait,
                                    std::optional<std::chrono::seconds> retryAfter, double jitter)
{
    if (retryAfter)
        return std::min(*retryAfter, longestRetryAfter);
    std::chrono::milliseconds wait = std::min(firstWait, longestRetryWait);
    for (int i = 1; i < attempt && wait < longestRetryWait; ++i)
        wait = std::min(wait * 2, longestRetryWait);
    const double factor = 0.8 + 0.4 * std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(qint64(double(wait.count()) * factor + 0.5));
}

std::chrono::milliseconds firstRetryWait()
{
    bool ok = false;
    const int milliseconds = qEnvironmentVariableIntValue("QUORVEX_RETRY_FIRST_WAIT_MS", &ok);
    return ok && milliseconds >= 0 ? std::chrono::milliseconds(milliseconds) : firstRetryWaitDefault;
}

}  // namespace quorvex
