#include "gui/app/Skin.h"

#include "core/download/Paths.h"
#include "core/settings/Settings.h"
#include "gui/app/WindowControls.h"
#include "gui/common/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace quorvex::skin {

namespace {
const QString filter = QStringLiteral("*.skn");
const QString defaultSkinResource = QStringLiteral(":/quorvex/quorvex.skn");
}  // namespace

std::optional<Failure> apply(QWidget* window, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{int(file.error()), file.errorString()};
    window->setStyleSheet(QString::fromUtf8(file.readAll()));
    return std::nullopt;
}

std::optional<Failure> applyAtStartUp(QWidget* window, const QString& productFolder)
{
    // A product folder named in the settings is never written to.
    const QString defaultSkin = settings::defaultSkinPath(productFolder);
    if (settings::isDefaultProductFolder(productFolder) && !QFileInfo::exists(defaultSkin) &&
        QDir().mkpath(productFolder) && QFile::copy(defaultSkinResource, defaultSkin))
        QFile::setPermissions(defaultSkin, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString path = settings::skinPath();
    if (!fileExists(path)) {
        messages::warning(window, windowtext::skinMissing);
        return std::nullopt;
    }
    return apply(window, path);
}

void change(QWidget* window, const QString& productFolder)
{
    const QString file = QFileDialog::getOpenFileName(window, QString(), productFolder, filter);
    if (file.isEmpty() || apply(window, file))
        return;
    settings::write(keys::skin, file);
    window->update();
}

void release(QWidget* window)
{
    if (fileExists(settings::skinPath()))
        window->setStyleSheet(QString());
}

}  // namespace quorvex::skin
