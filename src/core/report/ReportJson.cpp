/*
 * Assembles a run, its cause counts and its items into one JSON object, and stores such an object
 * under a fixed name in the runtime folder. reportJson touches no file, and writeReportFile takes
 * whatever object it is given, so a caller passes the result of the first to the second. The
 * outcome carries either a path or a failure.
 */
#include "core/report/ReportJson.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvex {

namespace {
QJsonValue timeText(const QDateTime& time)
{
    if (!time.isValid())
        return QJsonValue::Null;
    // Qt's ISO format writes no offset for a plain local time. Converting to a fixed offset of the
    // same amount makes it appear, as in 12:00:00+02:00.
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject itemJson(const store::ReportItem& item)
{
    // An HTTP status of 0 and a negative length mean unknown and become null, while a length of 0
    // is a real size and stays 0. Byte counts go out as doubles, exact up to 2^53; 1500
    // milliseconds become 1.5 seconds.
    return {
        {QStringLiteral("ordinal"), item.ordinal},
        {QStringLiteral("key"), item.key},
        {QStringLiteral("linkName"), item.linkName},
        {QStringLiteral("url"), item.url},
        {QStringLiteral("finalUrl"), textOrNull(item.finalUrl)},
        {QStringLiteral("state"), item.state},
        {QStringLiteral("cause"), causeCode(item.cause)},
        {QStringLiteral("causeLabel"), causeLabel(item.cause)},
        {QStringLiteral("reason"), item.causeText},
        {QStringLiteral("httpStatus"), item.httpStatus ? QJsonValue(item.httpStatus) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("bytes"), double(item.bytes)},
        {QStringLiteral("length"), item.length >= 0 ? QJsonValue(double(item.length)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("seconds"), double(item.milliseconds) / 1000.0},
        {QStringLiteral("attempts"), item.attempts},
        {QStringLiteral("ended"), timeText(item.ended)},
        {QStringLiteral("target"), textOrNull(item.target)},
        {QStringLiteral("digest"), textOrNull(item.digest)},
    };
}

const QString reportFileName = QStringLiteral("quorvex-report.json");
}  // namespace

QJsonObject reportJson(const store::ReportRun& run, const std::vector<store::CauseCount>& causes,
                       const std::vector<store::ReportItem>* items)
{
    QJsonObject out{
        {QStringLiteral("run"), double(run.number)},    {QStringLiteral("started"), timeText(run.started)},
        {QStringLiteral("ended"), timeText(run.ended)}, {QStringLiteral("stoppedByUser"), run.stoppedByUser},
        {QStringLiteral("total"), run.items},           {QStringLiteral("downloaded"), run.downloaded},
        {QStringLiteral("failed"), run.failed},         {QStringLiteral("notDownloaded"), run.notDownloaded},
    };
    // With no causes the key is left out altogether, not written as an empty array.
    if (!causes.empty()) {
        QJsonArray counts;
        for (const store::CauseCount& c : causes)
            counts.append(QJsonObject{{QStringLiteral("cause"), causeCode(c.cause)},
                                      {QStringLiteral("label"), causeLabel(c.cause)},
                                      {QStringLiteral("count"), c.count}});
        out.insert(QStringLiteral("causes"), counts);
    }
    // A null pointer omits the key, while a pointer to an empty vector gives an empty array, so a
    // reader can tell "not asked for" from "no items".
    if (items) {
        QJsonArray rows;
        for (const store::ReportItem& item : *items)
            rows.append(itemJson(item));
        out.insert(QStringLiteral("items"), rows);
    }
    return out;
}

ReportFile writeReportFile(const QJsonObject& report)
{
    // The runtime folder is the user's alone (0700); the file is too, as addresses may carry signatures.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ReportFile result;
    QSaveFile file(QDir(folder).filePath(reportFileName));
    // The order matters: an empty folder stops the chain before a file could be opened relative to
    // the working directory, and the permissions are narrowed before the first byte is written.
    // Only commit() puts the new file in place of the old one, so a failure at an earlier step
    // leaves the previous report as it was.
    const bool written = !folder.isEmpty() && file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(QJsonDocument(report).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    if (!written) {
        // Without a folder the file was never opened and has no error text of its own, hence the
        // fixed one.
        result.failure =
            Failure{int(file.error()), folder.isEmpty() ? QStringLiteral("no runtime folder") : file.errorString()};
        return result;
    }
    result.path = file.fileName();
    return result;
}

}  // namespace quorvex
