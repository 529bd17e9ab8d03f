#include "app/DownLoadWebFiles.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The web engine shares its GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    quorvex::DownLoadWebFiles window;
    window.show();
    return app.exec();
}
