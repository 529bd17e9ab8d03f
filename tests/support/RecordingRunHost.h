#pragma once

#include "RecordingUi.h"
#include "core/download/RunHost.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace quorvex::test {

// The window's side of a run for core tests: options are plain fields, every line goes to `lines`,
// messages are recorded, questions are answered from a queue (No when it is empty).
class RecordingRunHost : public RunHost {
public:
    QString folderBox;
    QString folder;
    bool check1 = true, check2 = false, check3 = false, check4 = false, check5 = false;
    ClashPolicy clash = ClashPolicy::Rename;
    NameSource names = NameSource::LinkName;
    QString caption = QStringLiteral("开始下载");

    RecordingUi lines;
    QStringList errors, informations, warnings, questions;
    std::deque<bool> answers;
    int articleTypeDialogs = 0, sameFileQuestions = 0, exits = 0, focusRequests = 0;
    int countRefreshes = 0, analysisStops = 0;
    bool articleTypeChosen = true;
    std::deque<bool> sameFileAnswers;  // true: leave the file unmoved
    std::function<void(int)> onVerify;
    std::function<void()> onRefresh;  // runs where the window would let events through

    void setStatusLine(const QString& t) override { lines.setStatusLine(t); }
    void setConnectionLine(const QString& t) override { lines.setConnectionLine(t); }
    void setSizeLine(const QString& t) override { lines.setSizeLine(t); }
    void setErrorLine(const QString& t) override { lines.setErrorLine(t); }
    void setCaption(const QString& t) override { lines.setCaption(t); }
    void setProgressMaximum(qint64 m) override { lines.setProgressMaximum(m); }
    void setProgressValue(qint64 v) override { lines.setProgressValue(v); }

    QString folderBoxText() const override { return folderBox; }
    void setFolderBoxText(const QString& t) override { folderBox = t; }
    void focusFolderBox() override { ++focusRequests; }
    QString saveFolder() const override { return folder; }
    void setSaveFolder(const QString& f) override { folder = f; }
    bool storeInFolder() const override { return check1; }
    bool storeInInfoLibrary() const override { return check2; }
    bool analyseFirst() const override { return check3; }
    bool removeAfterDownload() const override { return check4; }
    bool createTree() const override { return check5; }
    ClashPolicy clashPolicy() const override { return clash; }
    NameSource nameSource() const override { return names; }
    RunLimits limits;
    RunLimits runLimits() const override { return limits; }
    QString caCertificates;
    QString caCertificateFile() const override { return caCertificates; }
    QString startCaption() const override { return caption; }
    void setStartCaption(const QString& t) override { caption = t; }

    bool askYesNo(const QString& q) override;
    void showError(const QString& t) override { errors << t; }
    void showInformation(const QString& t) override { informations << t; }
    void showWarning(const QString& t) override { warnings << t; }
    bool chooseArticleType() override
    {
        ++articleTypeDialogs;
        return articleTypeChosen;
    }
    SameFileChoice askSameFile(const SameFileChoice& current) override;
    void refreshCounts() override;
    void verifyLink(int index) override;
    void stopAnalysis() override { ++analysisStops; }
    void pressExit() override { ++exits; }
};

}  // namespace quorvex::test
