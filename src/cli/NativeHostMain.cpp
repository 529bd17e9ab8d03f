// quorvex-native-host: quorvexctl native-host under a name of its own, for the browsers' manifests,
// which name a program and give it arguments of their own.
#include "cli/Cli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return quorvex::cli::nativeHost(app.arguments().mid(1));
}
