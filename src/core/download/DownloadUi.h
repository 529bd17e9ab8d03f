#pragma once

#include <QString>

namespace quorvex {

// The lines, the bar and the button a run's presenter writes while it works. The main window shows
// them in its controls; quorvexctl prints what a terminal needs.
class DownloadUi {
public:
    virtual ~DownloadUi() = default;
    virtual void setStatusLine(const QString& text) = 0;      // Label5
    virtual void setConnectionLine(const QString& text) = 0;  // Label6
    virtual void setSizeLine(const QString& text) = 0;        // Label10
    virtual void setErrorLine(const QString& text) = 0;       // Label2
    virtual void setCaption(const QString& text) = 0;         // the window caption
    virtual void setProgressMaximum(qint64 maximum) = 0;      // ProgressBar1
    virtual void setProgressValue(qint64 value) = 0;
    // The start button's caption (Command1), as the run's state has it.
    virtual void setStartCaption(const QString& /*text*/) {}
    // The counters above the list (数据显示).
    virtual void refreshCounts() {}
};

}  // namespace quorvex
