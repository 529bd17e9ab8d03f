#pragma once

#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class QWidget;

namespace quorvex {

class DownloadListModel;
class DownloadListView;
struct Activity;

// The texts of the main window that its commands use besides its controls.
namespace windowtext {
inline const QString caption = QStringLiteral("Quorvex－Vantro外部下载");
inline const QString downloadMethod = QStringLiteral("下载法");
inline const QString webpageMethod = QStringLiteral("网页法");
inline const QString skinMissing = QStringLiteral("界面皮肤文件丢失，您需要重新设置软件皮肤！");
inline const QString exitRefused = QStringLiteral("请先停止下载方可退出！");
inline const QString closeRefused = QStringLiteral("请先停止下载和分析方可退出！");
inline const QString stopFirst = QStringLiteral("请先停止下载！");
inline const QString browserFailed = QStringLiteral("浏览器无法启动：");
inline const QString trayExit = QStringLiteral("退出");
inline const QString anotherWindowSilent = QStringLiteral("这个数据库上已经打开的下载窗口没有回应。");
inline const QString noSingleWindow = QStringLiteral("无法建立窗口的通道：");
// A press of the start button with 定时开始 on waits for its time; the button then cancels the wait.
inline const QString cancelScheduledStart = QStringLiteral("取消定时");
inline const QString scheduledStartPending = QStringLiteral("定时开始：将于 %1 开始下载");
inline const QString scheduledStartCancelled = QStringLiteral("定时开始已取消");
inline const QString reportNotWritten = QStringLiteral("无法写入下载报告：");
inline const QString aboutText = QStringLiteral("Quorvex－Vantro外部下载\n版本 ") + QStringLiteral(QUORVEX_VERSION);
}  // namespace windowtext

// The main window's controls under their design names, and the entries of its pop-up menu "网址".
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
    QLabel* Label4;  // "下载状态：" before the state line
    QLabel* Label5;  // Label5, Label6 and Label2 are ElidedLabels: status lines of any length
    QLabel* Label3;  // "下载进度：" before the progress bar
    QProgressBar* ProgressBar1;
    QLabel* Label10;
    QLabel* Label6;
    QLabel* Label15;
    QLabel* Label14;
    QLabel* Label2;
    QCheckBox* Check6;  // "定时开始", beside the start button, with its time
    QTimeEdit* Time1;
    QPushButton* Command1;
    QPushButton* Command4;
    QPushButton* Command2;

    QMenu* popupMenu;  // "网址"
    QAction* menuOpenLibrary;
    QAction* menuEmptyLibrary;
    QMenu* menuUrl;
    QAction* menuUrlCopy;
    QAction* menuUrlPaste;
    QAction* menuUrlOpen;
    QAction* menuUrlRepair;
    QMenu* menuCustomUrls;
    QAction* menuBatchOne;
    QAction* menuBatchTwo;
    QMenu* menuRemove;
    QAction* menuRemoveSelected;
    QAction* menuRemoveUnselected;
    QAction* menuRemoveChecked;
    QAction* menuRemoveUnchecked;
    QAction* menuRemoveDuplicates;
    QAction* menuRemoveByNameLength;
    QAction* menuRemoveAll;
    QMenu* menuAllChecked;
    QAction* menuExportList;
    QAction* menuTrimNames;
    QAction* menuChangeFileType;
    QAction* menuAnalyseSizes;
    QAction* menuStopAnalysis;
    QAction* menuViewAnalysis;
    QAction* menuChangeSkin;
    QAction* menuDownloadSettings;
    QAction* menuViewReport;
    QAction* menuUrlUpdate;
    QAction* menuFindByName;
    QMenu* menuHelp;
    QAction* menuAbout;
    QAction* menuPause;   // "暂停"
    QAction* menuResume;  // "继续"
};

// Builds the controls into the window, laid out, with their design texts. The list view shows the
// model and owns it. Every menu entry starts disabled: it is enabled when a command is wired to it.
void setupUi(QWidget* window, Controls& ui, DownloadListModel* model, const Activity& activity);

}  // namespace quorvex
