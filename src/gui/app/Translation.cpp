/*
 * Installs the Chinese catalogs for Qt's base and web engine texts; one that fails to load is only
 * warned about.
 */
#include "gui/app/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quorvex {

void loadQtTranslation(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        // The application owns the translator; one that did not load is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(catalog), folder)) {
            app.installTranslator(translator);
        } else {
            qWarning("Qt's translation %s is missing in %s", catalog, qPrintable(folder));
            delete translator;
        }
    }
}

}  // namespace quorvex
