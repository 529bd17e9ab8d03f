#pragma once

#include "core/download/RunHost.h"
#include "core/download/TemporaryFile.h"

#include <QString>

#include <functional>

namespace quorvex {

class Fetcher;
struct RuntimeSettings;

// Writes one page into the info library: name, address, content. True when stored or already there.
using InfoLibraryWriter = std::function<bool(const QString& name, const QString& address, const QString& content)>;
// Loads url in the embedded browser and saves its markup into the open, empty file (the webpage
// method), through its descriptor only.
using PageFetcher = std::function<bool(const QString& url, int file)>;

// One item of a run: names its target, settles a clash with an existing file, fetches it into the
// temporary file and stores the result. It owns the temporary file for as long as it lives.
class Dispatch {
public:
    Dispatch(RunHost& host, Fetcher& fetcher, const RuntimeSettings& runtime);

    void setInfoLibraryWriter(InfoLibraryWriter writer) { writeInfoLibrary_ = std::move(writer); }
    void setPageFetcher(PageFetcher fetcher) { fetchPage_ = std::move(fetcher); }
    // Left after an item that was not placed; removed by the next item, the exit button or the end.
    TemporaryFile& temporaryFile() { return temporary_; }
    // Where the last item was to go; empty when it failed before it had a target.
    const QString& lastTarget() const { return lastTarget_; }
    // A new run: the same-file dialog starts again from its defaults.
    void resetSameFileChoice() { sameFile_ = {}; }

    // True when the item was fetched and stored, or passed over because its target exists and
    // the policy is to skip.
    bool 下载方式选择(const QString& url, const QString& linkName, const QString& fileType);
    bool 保存下载文件到指定路径(TemporaryFile& temp, const QString& targetPath, const QString& name, const QString& url,
                                const QString& extension);

private:
    // Moves the file to its target by the clash policy; a file that appeared there after the
    // check meets the policy again.
    bool place(TemporaryFile& temp, const QString& targetPath, const QString& name, const QString& extension);

    RunHost& host_;
    Fetcher& fetcher_;
    const RuntimeSettings& runtime_;
    TemporaryFile temporary_;
    InfoLibraryWriter writeInfoLibrary_;
    PageFetcher fetchPage_;
    int renameCount_ = 0;
    SameFileChoice sameFile_;
    QString folder_;
    QString lastTarget_;
};

}  // namespace quorvex
