#pragma once

#include "RecordingRunHost.h"
#include "RunEvents.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/base/Wait.h"
#include "core/download/DownloadRun.h"
#include "core/download/RunLines.h"
#include "core/download/StartPress.h"
#include "core/fetch/Transfer.h"
#include "core/list/DownloadList.h"
#include "core/settings/Settings.h"

#include <QDir>
#include <QStringList>

namespace quorvex::test {

// The names in a folder, files and folders, sorted.
inline QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A run as the window holds one, on a host that records what it is told, saving into its own folder.
template <class Host = RecordingRunHost> struct RunRig {
    RunRig()
    {
        host.folderBox = save;
        host.runtime = &runtime;
        QDir().mkpath(save);
        run.setLinkVerifier([this](int index) { host.verifyLink(index); });
    }
    // A checked item.
    int add(const QString& name, const QString& url, const QString& type = QString())
    {
        const int index = list.add(url + name, name, url, type);
        list.setChecked(index, true);
        return index;
    }
    QStringList states() const
    {
        QStringList out;
        for (int i = 1; i <= list.count(); ++i)
            out << list.item(i).state();
        return out;
    }
    // A press of the start button, and what it started, to the end: the run and its retries.
    void runPress()
    {
        press.press();
        Wait(nullptr).stopWhen([this] { return !press.busy() && !run.status().active; }).exec();
    }

    const QString save = homeDir() + QStringLiteral("/save/");
    Host host;
    DownloadList list;
    Activity activity;
    RuntimeSettings runtime;
    Transfer transfer;
    DownloadRun run{list, activity, transfer, host};
    StartPress press{run, list, host, host};
    RunLines lines{run, list, host};
    RunEvents events{run};
};

}  // namespace quorvex::test
