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
constexpr int invalidFileFormat = 321;
const QString invalidFileFormatText = QStringLiteral("无效文件格式：");

// Qt tells of a style sheet that does not parse only by a warning, so the warning is caught while
// the sheet is tried on a widget of its own.
QtMessageHandler passOn = nullptr;
bool parseFailed = false;

void catchParseFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Could not parse stylesheet")))
        parseFailed = true;
    else
        passOn(type, context, message);
}

bool parses(const QString& sheet)
{
    QWidget probe;
    parseFailed = false;
    passOn = qInstallMessageHandler(catchParseFailure);
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
    qInstallMessageHandler(passOn);
    return !parseFailed;
}
}  // namespace

std::optional<Failure> apply(QWidget* window, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{int(file.error()), file.errorString()};
    const QString sheet = QString::fromUtf8(file.readAll());
    if (!parses(sheet))
        return Failure{invalidFileFormat, invalidFileFormatText + path};
    window->setStyleSheet(sheet);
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
    if (file.isEmpty())
        return;
    // A skin that cannot be used leaves the window and the setting as they were.
    if (const std::optional<Failure> failure = apply(window, file)) {
        messages::error(window, failure->text());
        return;
    }
    settings::write(keys::skin, file);
    window->update();
}

void release(QWidget* window)
{
    if (fileExists(settings::skinPath()))
        window->setStyleSheet(QString());
}

}  // namespace quorvex::skin
