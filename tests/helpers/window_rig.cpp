// The download window for tests driven from outside (the browser tests in tests/node): it starts as
// the program does, offscreen, on the channel of the database of its HOME, and writes its list as one
// JSON line on standard output once it listens and after each request it has handled:
//   {"items":[{"name","url","type","checked","state"}…],"stall":MS,"running":BOOL}
// stall is the longest time the window's event loop went unserved since the line before. A line
// "clear" on standard input empties the list (and writes it); "start" presses the start button, and
// the list is written again as each item of the run ends and as the run ends.
#include "core/desktop/InstanceChannel.h"
#include "core/download/DownloadRun.h"
#include "core/settings/Settings.h"
#include "core/store/Database.h"
#include "gui/app/DesktopWiring.h"
#include "gui/app/DownLoadWebFiles.h"
#include "gui/app/WindowState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

using namespace quorvex;

namespace {
void print(const DownloadList& list, qint64 stall, bool running)
{
    QJsonArray items;
    for (int i = 1; i <= list.count(); ++i) {
        const DownloadItem& item = list.item(i);
        items.append(QJsonObject{{"name", item.linkName},
                                 {"url", item.url()},
                                 {"type", item.fileType()},
                                 {"checked", item.checked},
                                 {"state", item.state()}});
    }
    const QByteArray line = QJsonDocument(QJsonObject{{"items", items}, {"stall", stall}, {"running", running}})
                                .toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    desktop::InstanceChannel channel;
    const std::optional<QString> name = desktop::channelName(store::databaseFile(settings::productFolder()));
    if (!name || channel.claim(*name, {}) != desktop::InstanceChannel::Claim::Listening) {
        std::fprintf(stderr, "window_rig: no channel: %s\n", qPrintable(channel.errorString()));
        return 1;
    }
    WindowState state;
    DownLoadWebFiles window(state);
    window.show();

    // The longest gap between two turns of a timer that asks for one every 5 ms.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 stall = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { stall = std::max(stall, sinceTick.restart()); });
    ticks.start(5);
    const auto report = [&] {
        stall = std::max(stall, sinceTick.elapsed());
        print(state.list, stall, window.run().status().active);
        stall = 0;
    };
    struct Ends : RunObserver {
        std::function<void()> report;
        void itemChanged(const ItemStatus& item) override
        {
            if (item.result)
                report();
        }
        void runEnded(const RunStatus&, bool) override { report(); }
    } ends;
    ends.report = report;
    window.run().addObserver(&ends);
    channel.setHandler([&](const desktop::WindowRequest& request) {
        window.desktop().takeRequest(request);
        report();
    });

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            return;
        }
        if (line == "clear") {
            state.list.clear();
            window.数据显示();
            report();
        } else if (line == "start") {
            window.controls().Command1->click();
        }
    });
    report();
    return app.exec();
}
