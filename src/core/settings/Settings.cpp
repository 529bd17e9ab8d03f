/*
 * Reads and writes the per-user settings as text, with typed readers for flags, numbers, times and
 * folders layered on read(). A key's check runs in number() and timeOfDay(), while read() returns
 * the stored text unchecked. Folder readers compute their defaults at run time, since these depend
 * on the user's standard locations.
 */
#include "core/settings/Settings.h"

#include "core/base/Characters.h"
#include "core/download/Paths.h"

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
    // A null default becomes a null string here, so keys without one go through the overload below
    // with a computed default.
    return read(key, QString::fromUtf8(key.defaultValue));
}

QString read(const SettingKey& key, const QString& defaultValue)
{
    // A short-lived object per call is enough: QSettings objects for the same store within one
    // process see each other's changes at once.
    QSettings store(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
    return store.value(path(key), defaultValue).toString();
}

void write(const SettingKey& key, const QString& value)
{
    QSettings store(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
    store.setValue(path(key), value);
}

bool flag(const SettingKey& key)
{
    return read(key) == QLatin1String("1");
}

void writeFlag(const SettingKey& key, bool on)
{
    write(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

int number(const SettingKey& key)
{
    QString text = read(key);
    // A check may pass a fraction through, so rounding is still needed: "2.5" gives 2 and "3.5"
    // gives 4, halves going to even. Text that is no number, under a key without a check, gives 0.
    if (key.validate)
        text = key.validate(text);
    return int(std::nearbyint(text.trimmed().toDouble()));
}

QTime timeOfDay(const SettingKey& key)
{
    // The check is called without a null test, so this is only for keys that have one, and it must
    // yield "HH:mm".
    return QTime::fromString(key.validate(read(key)), QStringLiteral("HH:mm"));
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
    // A stored empty text counts as unset here, whereas productFolder() falls back only when the
    // key is absent.
    return folder.isEmpty() ? defaultSaveFolder() : folder;
}

QString skinPath()
{
    return read(keys::skin, defaultSkinPath(productFolder()));
}

QString defaultSkinPath(const QString& productFolder)
{
    return withSlash(productFolder) + QStringLiteral("quorvex.skn");
}

QString saveHistoryFile()
{
    return programFolder() + QStringLiteral("SaveList.dat");
}

bool isDefaultProductFolder(const QString& folder)
{
    // Both sides are made absolute and cleaned, so a trailing slash or a ".." makes no difference;
    // symbolic links are not resolved.
    return QDir::cleanPath(QDir(folder).absolutePath()) == QDir::cleanPath(QDir(defaultProductFolder()).absolutePath());
}

}  // namespace quorvex::settings

namespace quorvex {

RuntimeSettings RuntimeSettings::atStartUp()
{
    RuntimeSettings runtime;
    runtime.closeWhenFinished = settings::flag(keys::closeWhenFinished);
    return runtime;
}

QString validatedUserAgentText(const QString& text)
{
    // The limit counts UTF-16 units, and exactly 1024 still passes.
    return text.size() > 1024 || hasControlCharacter(text) ? QString() : text;
}

QString validatedTimeoutText(const QString& text)
{
    const QString fallback = QStringLiteral("50");
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return fallback;
    const double whole = std::nearbyint(value);  // the default rounding mode: halves to even
    // The rounded value decides, but the text itself is returned: "0.5" rounds to 0 and becomes
    // "50", while "0.6" rounds to 1 and stays "0.6". The int bounds keep the later conversion in
    // number() defined.
    if (whole == 0 || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return fallback;
    return text;
}

}  // namespace quorvex
