#pragma once

#include "core/download/DownloadUi.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quorvex::test {

// A DownloadUi that keeps everything written to it, in order. onProgress, when set, runs after
// every progress value (a test can stop a transfer from there).
class RecordingUi : public DownloadUi {
public:
    QStringList status, connection, size, error, caption;
    QList<qint64> maximum, value;
    std::function<void(qint64 value)> onProgress;

    void setStatusLine(const QString& text) override { status << text; }
    void setConnectionLine(const QString& text) override { connection << text; }
    void setSizeLine(const QString& text) override { size << text; }
    void setErrorLine(const QString& text) override { error << text; }
    void setCaption(const QString& text) override { caption << text; }
    void setProgressMaximum(qint64 max) override { maximum << max; }
    void setProgressValue(qint64 v) override
    {
        value << v;
        if (onProgress)
            onProgress(v);
    }
};

}  // namespace quorvex::test
