#pragma once

#include "RecordingUi.h"
#include "core/download/DownloadUi.h"
#include "core/download/RunHost.h"
#include "core/download/StartPress.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace quorvex {
struct RuntimeSettings;
}

namespace quorvex::test {

// The window's side of a run for core tests: options are plain fields, every line goes to `lines`,
// messages are recorded, questions are answered from a queue (No when it is empty).
class RecordingRunHost : public RunHost, public PressFront, public DownloadUi {
public:
    QString folderBox;
    QString folder;
    bool check1 = true, check2 = false, check3 = false, check4 = false, check5 = false;
    ClashPolicy clash = ClashPolicy::Rename;
    NameSource names = NameSource::LinkName;
    RunLimits limits;
    QString caCertificates;
    const RuntimeSettings* runtime = nullptr;  // the choices the window keeps while the program runs
    QString caption = QStringLiteral("开始下载");

    RecordingUi lines;
    QStringList errors, informations, warnings, questions;
    std::deque<bool> answers;
    int articleTypeDialogs = 0, sameFileQuestions = 0, exits = 0, focusRequests = 0;
    int countRefreshes = 0, analysisStops = 0;
    bool articleTypeChosen = true;
    std::deque<bool> sameFileAnswers;  // true: leave the file unmoved
    std::function<void(int)> onVerify;
    std::function<void()> onRefresh;  // runs where the window would refresh its counters

    // The link analysis of an item before its transfer, as the window's would run it.
    void verifyLink(int index);

    void setStatusLine(const QString& t) override { lines.setStatusLine(t); }
    void setConnectionLine(const QString& t) override { lines.setConnectionLine(t); }
    void setSizeLine(const QString& t) override { lines.setSizeLine(t); }
    void setErrorLine(const QString& t) override { lines.setErrorLine(t); }
    void setCaption(const QString& t) override { lines.setCaption(t); }
    void setProgressMaximum(qint64 m) override { lines.setProgressMaximum(m); }
    void setProgressValue(qint64 v) override { lines.setProgressValue(v); }
    void setStartCaption(const QString& t) override { caption = t; }
    void refreshCounts() override;

    bool askYesNo(const QString& q) override;
    SameFileChoice askSameFile(const SameFileChoice& current) override;
    bool chooseArticleType() override
    {
        ++articleTypeDialogs;
        return articleTypeChosen;
    }

    QString folderBoxText() const override { return folderBox; }
    void setFolderBoxText(const QString& t) override { folderBox = t; }
    void focusFolderBox() override { ++focusRequests; }
    void setSaveFolder(const QString& f) override { folder = f; }
    bool storeInInfoLibrary() const override { return check2; }
    RunOptions runOptions() const override;
    void showError(const QString& t) override { errors << t; }
    void showInformation(const QString& t) override { informations << t; }
    void showWarning(const QString& t) override { warnings << t; }
    void stopAnalysis() override { ++analysisStops; }
    void pressExit() override { ++exits; }
};

}  // namespace quorvex::test
