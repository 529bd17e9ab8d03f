#pragma once

#include "core/download/RunOptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorvex {

// What one item is fetched with beside the run's options: its own request headers, folder, name,
// speed limit and connections. Set by whoever brought the item (the remote control, the browser, a
// column of a links file); what is left unset is the run's.
struct PerItemOptions {
    QList<QByteArray> headers;  // "Name: value" lines sent with every request for it: Cookie, Referer...
    QString folder;             // its own save folder, ending with "/"; empty: the run's
    QString fileName;           // its own file name with its extension; empty: the run's naming
    std::optional<qint64> speedLimit;  // bytes a second for this item alone; 0: none of its own
    std::optional<int> segments;       // connections for its file
    std::optional<int> perSite;        // connections to its server

    // The run's options as this item goes by them.
    RunOptions over(const RunOptions& run) const;
};

// The options of the item with the key, nullopt when it has none of its own; asked once as it starts.
using PerItemOptionsSource = std::function<std::optional<PerItemOptions>(const QString& key)>;

}  // namespace quorvex
