/*
 * Reads and writes the list of save folders as plain text, one folder a line. Both directions use
 * the system encoding and must keep doing so together, or names outside ASCII would not survive a
 * round trip.
 */
#include "core/settings/SaveHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace quorvex {

std::optional<QStringList> loadSaveHistory(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::System);
    QStringList folders;
    int counted = 0;
    QString line;
    while (in.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Counted before the duplicate check, so repeated lines use up the limit of 100 and the
        // result may be shorter.
        if (++counted > 100)
            break;
        if (!folders.contains(line, Qt::CaseInsensitive))
            folders << line;
    }
    return folders;
}

bool storeSaveHistory(const QStringList& folders, const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::System);
    if (folders.isEmpty())
        out << '\n';
    for (const QString& folder : folders)
        out << folder << '\n';
    // The stream buffers its text; it must reach the file before commit() puts that in place.
    out.flush();
    return file.commit();
}

}  // namespace quorvex
