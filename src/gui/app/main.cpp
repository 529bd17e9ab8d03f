#include "core/base/ProcessLimits.h"
#include "core/desktop/InstanceChannel.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "gui/app/DesktopWiring.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/Translation.h"
#include "gui/app/WindowState.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace quorvex;
    raiseOpenFileLimit();
    QApplication app(argc, argv);
    loadQtTranslation(app);
    // One window per user and database: a second start hands its addresses to the first one.
    desktop::WindowRequest request;
    request.addresses = app.arguments().mid(1);
    request.raise = true;
    desktop::InstanceChannel channel;
    QString why;
    const std::optional<QString> name = desktop::channelName(store::databaseFile(settings::productFolder()), &why);
    switch (name ? channel.claim(*name, request) : desktop::InstanceChannel::Claim::Failed) {
    case desktop::InstanceChannel::Claim::HandedOver:
        return 0;
    case desktop::InstanceChannel::Claim::Refused:
        std::fprintf(stderr, "%s\n", qUtf8Printable(windowtext::anotherWindowSilent));
        return 1;
    case desktop::InstanceChannel::Claim::Failed:
        // The window still opens, alone on its database as far as it can tell.
        std::fprintf(stderr, "%s\n", qUtf8Printable(windowtext::noSingleWindow + (name ? channel.errorString() : why)));
        break;
    case desktop::InstanceChannel::Claim::Listening:
        break;
    }
    WindowState state;
    DownLoadWebFiles window(state);
    // Addresses given on the command line join the list as pasted ones do.
    window.addPastedUrls(request.addresses);
    channel.setHandler([&window](const desktop::WindowRequest& r) { window.desktop().takeRequest(r); });
    window.show();
    return app.exec();
}
