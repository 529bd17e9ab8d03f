#pragma once

#include <QString>

namespace quorvex {

// The lines and the bar the engine writes while it works. The main window shows them in its
// labels; quorvexctl prints what a terminal needs.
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
    // How many connections the transfer holds now: 0 from its start until it has one (it waits for
    // a connection that the cap per site holds back), then one for each segment connected.
    virtual void setConnections(int /*count*/) {}
};

}  // namespace quorvex
