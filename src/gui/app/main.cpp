#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/Translation.h"
#include "gui/app/WindowState.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The web engine shares its GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    quorvex::loadQtTranslation(app);
    quorvex::WindowState state;
    quorvex::DownLoadWebFiles window(state);
    // Addresses given on the command line join the list as pasted ones do.
    window.addPastedUrls(app.arguments().mid(1));
    window.show();
    return app.exec();
}
