#pragma once

#include "download/RunHost.h"
#include "list/DownloadList.h"
#include "settings/Settings.h"
#include "store/Database.h"

#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QWebEngineView;
class sizeOK;

namespace quorvex {

class AnimatedCursor;
class DownloadListModel;
class DownloadEngine;
class DownloadLibraryCommands;
class DownloadListView;
class DownloadRun;
class Transfer;

// The main window "Quorvex－Vantro外部下载": the download list, the destination and naming choices,
// the save folder panel and the status lines of a run. Constructing it runs the start-up.
class DownLoadWebFiles : public QWidget, public RunHost {
    Q_OBJECT
public:
    // The window's controls under their design names.
    struct Controls {
        QFrame* Picture4;
        QLabel* Label1;
        QLabel* Label23;
        QLabel* Label24;
        QCheckBox* Check4;
        DownloadListView* ListView1;
        QStackedWidget* listStack;  // ListView1 and the browser pane at the same place
        QWidget* WebBrowser1;       // the browser pane; its view is made on first use
        QPushButton* Command8;
        QPushButton* Command3;
        QPushButton* Command5;
        QPushButton* Command10;
        QPushButton* Command6;
        QPushButton* Command7;
        QCheckBox* Check1;
        QCheckBox* Check5;
        QRadioButton* Option1[3];  // 覆盖, 跳过, 重命名
        QRadioButton* Option5[2];  // 原文件名, 链接名称
        QCheckBox* Check2;
        QCheckBox* Check3;
        QComboBox* Combo1;
        QToolButton* Image1;
        QToolButton* Image2;
        QLabel* Label5;
        QProgressBar* ProgressBar1;
        QLabel* Label10;
        QLabel* Label6;
        QLabel* Label15;
        QLabel* Label14;
        QLabel* Label2;
        QPushButton* Command1;
        QPushButton* Command4;
        QPushButton* Command2;
        QMenu* popupMenu;  // "网址"
    };

    explicit DownLoadWebFiles(QWidget* parent = nullptr);
    ~DownLoadWebFiles() override;

    // Recounts the list and writes the three counters.
    void 数据显示();
    // Adds each text as a pasted address would be added, then refreshes the counters.
    void addPastedUrls(const QStringList& texts);

    // The browser pane's view, made on first use: silent, showing about:blank.
    QWebEngineView* browser();
    void bringListToFront();
    void bringBrowserToFront();

    // The transfer engine ("Inet1") and the download run of the start button.
    Transfer& transfer();
    DownloadRun& run();

    // DownloadUi
    void setStatusLine(const QString& text) override;
    void setConnectionLine(const QString& text) override;
    void setSizeLine(const QString& text) override;
    void setErrorLine(const QString& text) override;
    void setCaption(const QString& text) override;
    void setProgressMaximum(qint64 maximum) override;
    void setProgressValue(qint64 value) override;

    // RunHost
    QString folderBoxText() const override;
    void setFolderBoxText(const QString& text) override;
    void focusFolderBox() override;
    QString saveFolder() const override { return saveFolder_; }
    void setSaveFolder(const QString& folder) override { saveFolder_ = folder; }
    bool storeInFolder() const override;
    bool storeInInfoLibrary() const override;
    bool analyseFirst() const override;
    bool removeAfterDownload() const override;
    bool createTree() const override;
    ClashPolicy clashPolicy() const override;
    NameSource nameSource() const override;
    QString startCaption() const override;
    void setStartCaption(const QString& text) override;
    bool askYesNo(const QString& question) override;
    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    void showWarning(const QString& text) override;
    bool chooseArticleType() override;
    SameFileOption sameFileOption() override;
    bool askSameFile() override;
    void closeSameFileDialog() override;
    void refreshCounts() override { 数据显示(); }
    void verifyLink(int index) override;
    void stopAnalysis() override;
    void pressExit() override { exitClicked(); }

    // State shared with the run, the analysis and the dialogs.
    DownloadList list;
    Activity activity;
    RuntimeSettings runtime;
    bool exitRequested = false;
    QString tempFileName;   // "Down_HHmmss.dat", in the save folder
    QString productFolder;  // ends with "/" unless the setting names it otherwise
    bool browserInFront = false;
    store::Database db;  // "Quorvex.mdb", open from start-up to the exit button
    Controls ui{};

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // A start-up step that failed: the library's code and message.
    struct StepFailure {
        int code;
        QString description;
    };

    void buildControls();
    void buildMenu();
    void startUp();
    std::optional<StepFailure> applyStartupSkin();
    std::optional<StepFailure> openDatabase();
    std::optional<StepFailure> loadTransitionList();
    void fillFolderBox();
    void loadCursor();
    void cleanUp();
    void cancelTransfers();
    void closeDatabase();

    void exitClicked();
    void switchClicked();
    void listDoubleClicked();
    void changeSkin();
    void showOptions();
    void showAbout();
    void destinationFolderClicked();
    void destinationLibraryClicked();
    void chooseSaveFolder();
    void openSaveFolder();
    std::optional<StepFailure> applySkin(const QString& path);
    DownloadLibraryCommands& library();
    void showLoadProgress(int value, int maximum);

    std::unique_ptr<DownloadListModel> model_;
    std::unique_ptr<DownloadLibraryCommands> library_;
    AnimatedCursor* cursor_;
    QWebEngineView* browser_ = nullptr;
    QString saveFolder_;                      // ends with "/"
    std::unique_ptr<DownloadEngine> engine_;  // made once start-up has fixed the temporary file name
    std::unique_ptr<sizeOK> sameFile_;        // lives for one run
    qint64 progressScale_ = 1;
};

// The main window, for the dialogs that work on its list; cleared at exit.
extern DownLoadWebFiles* listOwner;

}  // namespace quorvex
