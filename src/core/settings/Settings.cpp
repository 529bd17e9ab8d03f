#include "settings/Settings.h"

#include "download/Paths.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace quorvex::settings {

namespace {
QString path(const SettingKey& key)
{
    return QString::fromUtf8(key.section) + QLatin1Char('/') + QString::fromUtf8(key.key);
}

}  // namespace

QString read(const SettingKey& key)
{
    return read(key, QString::fromUtf8(key.defaultValue));
}

QString read(const SettingKey& key, const QString& defaultValue)
{
    QSettings store(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
    return store.value(path(key), defaultValue).toString();
}

void write(const SettingKey& key, const QString& value)
{
    QSettings store(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
    store.setValue(path(key), value);
}

QString defaultProductFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("Quorvex/");
}

QString defaultSaveFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString programFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           QStringLiteral("Quorvex/");
}

QString productFolder()
{
    return read(keys::productFolder, defaultProductFolder());
}

QString saveFolder()
{
    const QString folder = read(keys::saveFolder);
    return folder.isEmpty() ? defaultSaveFolder() : folder;
}

QString skinPath()
{
    return read(keys::skin, productFolder() + QStringLiteral("/quorvex.skn"));
}

bool isDefaultProductFolder(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath()) == QDir::cleanPath(QDir(defaultProductFolder()).absolutePath());
}

bool closeWhenFinished()
{
    return read(keys::closeWhenFinished) == QLatin1String("1");
}

}  // namespace quorvex::settings

namespace quorvex {

QString validatedTimeoutText(const QString& text)
{
    const QString fallback = QStringLiteral("50");
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return fallback;
    const double whole = std::nearbyint(value);  // the default rounding mode: halves to even
    if (whole == 0 || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return fallback;
    return text;
}

}  // namespace quorvex
