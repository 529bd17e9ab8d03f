#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QWidget;

namespace quorvex {

// The program's icon in the desktop's tray: its tooltip tells the run's progress, a click shows or
// hides the window, its menu presses the start button ("开始下载"/"停止下载", as the button reads)
// and the exit button, so both keep their rules.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QWidget* window, QPushButton* startButton, QPushButton* exitButton);
    ~TrayIcon() override;

    void show();
    void setStatus(const QString& text);
    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

private:
    void toggleWindow();

    QWidget* window_;
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    QAction* start_;
    QAction* exit_;
};

}  // namespace quorvex
