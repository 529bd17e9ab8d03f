#pragma once

#include "core/checksum/ChecksumFile.h"
#include "core/download/SpeedLimit.h"
#include "core/download/Targets.h"
#include "core/download/TypeFolders.h"
#include "core/net/Proxy.h"
#include "core/net/Tls.h"

#include <QString>

#include <chrono>
#include <memory>

namespace quorvex {

struct ProbeSettings;

// How much of a run goes on at once, and how often an item is tried again.
struct RunLimits {
    int items = 1;     // "同时下载数"
    int perSite = 0;   // "每个网站最多连接数", 0 for no cap
    int segments = 1;  // "每个文件分段数"
    int retries = 0;   // "失败重试次数"
    SpeedLimit speed;  // "限速", on all day or in its hours

    // Each count within its range.
    RunLimits clamped() const;
};

// Everything a run goes by, one value built by the front end at the press: the window from its
// controls and settings, quorvexctl from its options. Nothing of it is read again while the run
// goes on; each item copies what it needs when it starts.
struct RunOptions {
    QString folder;                   // the save folder, ending with "/"; temporary files go there too
    bool storeInFolder = true;        // "存入指定文件夹"
    bool storeInInfoLibrary = false;  // "存入『Vantro资料库』"
    QString articleType;              // the info library's type for what it takes
    bool analyseFirst = false;        // "下载前分析网址"
    bool removeAfterDownload = false;  // downloaded items leave the list
    bool createTree = false;          // "自动创建目录树"
    ClashPolicy clash = ClashPolicy::Rename;
    NameSource names = NameSource::LinkName;
    bool useDownloadMethod = true;  // "下载法"; false: "网页法"
    bool showPagePictures = true;   // a page is given a base reference to its address
    bool continueKept = true;       // a file an earlier run kept is continued, not dropped
    int keptDays = 7;               // how long a file kept to be continued stays
    // The end of a run: close the window, or first download the failed items twice more.
    bool closeWhenFinished = false;
    bool retryFailedTwice = false;
    RunLimits limits;
    net::ProxySetup proxy;  // the route of every transfer
    net::Trust trust;       // the certificates every secure connection trusts
    // The wait before an item's first retry; each further one doubles it.
    std::chrono::milliseconds firstRetryWait{1000};
    // How long a transfer waits for the next byte from its server before it fails.
    std::chrono::milliseconds responseWait{50000};
    // The digests files are checked against before they are placed, found by file name; none: no check.
    std::shared_ptr<const ChecksumList> checksums;
    // The rules per site, the options' user agent and the cookie files each request goes by, as
    // the analysis reads them; none: every host asked alike, as always.
    std::shared_ptr<const ProbeSettings> sites;
    TypeFolders types;  // "按类型分文件夹", below the save folder and above the tree
};

}  // namespace quorvex
