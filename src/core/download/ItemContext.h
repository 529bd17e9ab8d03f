#pragma once

#include "core/download/PerItemOptions.h"
#include "core/download/RunHost.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace quorvex {

class DownloadList;
class Fetcher;
class ItemDetail;
class SpeedShare;
class StepQueue;
class TargetReservations;
class TemporaryFilePool;

// Writes one page into the info library: name, address, content, article type. True when stored or
// already there.
using InfoLibraryWriter = std::function<bool(const QString& name, const QString& address, const QString& content,
                                             const QString& articleType)>;
// How a page came in the webpage method: loaded and saved, or not, and then why, as the error line
// tells it (empty when nothing more is known).
struct PageResult {
    bool ok = false;
    QString error;
};
// Loads url in the embedded browser and saves its markup into the open, empty file (the webpage
// method), through its descriptor only, with the user agent given ("" for the browser's own); stopped says
// when the item was stopped meanwhile.
using PageFetcher = std::function<PageResult(const QString& url, const QString& userAgent, int file,
                                             const std::function<bool()>& stopped)>;
// The link analysis of one item (its index) before its transfer; it may rewrite the item's columns.
using LinkVerifier = std::function<void(int index)>;

// What the items of a run share on their way: the list, the fetcher, the front end's questions
// and services, the run's pools and queues, the same-file dialog's choice and what was kept.
struct ItemContext {
    DownloadList& list;
    Fetcher& fetcher;
    RunHost& host;
    ItemDetail& detail;
    TemporaryFilePool& temporaries;
    TargetReservations& targets;
    StepQueue& steps;
    std::shared_ptr<SpeedShare> share;  // the run's speed limit
    InfoLibraryWriter writeInfoLibrary;
    PageFetcher fetchPage;
    LinkVerifier verifyLink;
    SameFileChoice sameFile;  // holds for the run
    QSet<QString> records;    // the names of the records of kept files as the run started: most items have none
    PerItemOptionsSource itemOptions;  // what an item brings of its own: headers, folder, name, limits
    // Where each kept file was to go (folder and target) and the address it was kept for, read when an
    // item first has no record of its own address: a new address for the same file continues it.
    std::optional<std::map<std::pair<QString, QString>, QString>> keptTargets;
};

}  // namespace quorvex
