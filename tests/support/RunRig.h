#pragma once

#include "RecordingRunHost.h"
#include "TestHome.h"
#include "core/base/Activity.h"
#include "core/download/Dispatch.h"
#include "core/download/DownloadRun.h"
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
        QDir().mkpath(save);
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

    const QString save = homeDir() + QStringLiteral("/save/");
    Host host;
    DownloadList list;
    Activity activity;
    RuntimeSettings runtime;
    Transfer transfer;
    Dispatch dispatch{host, transfer, runtime};
    DownloadRun run{host, list, activity, runtime, transfer, dispatch};
};

}  // namespace quorvex::test
