/*
 * Puts an icon in the system tray whose menu entries click the window's own start and exit
 * buttons, so both ways run the same code. A plain click on the icon shows or hides the window,
 * and the tooltip carries the status text.
 */
#include "gui/app/TrayIcon.h"

#include "gui/app/WindowControls.h"

#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quorvex {

TrayIcon::TrayIcon(QWidget* window, QPushButton* startButton, QPushButton* exitButton)
    : QObject(window), window_(window), menu_(new QMenu), icon_(new QSystemTrayIcon(window->windowIcon(), this))
{
    menu_->setObjectName(QStringLiteral("trayMenu"));
    start_ = menu_->addAction(startButton->text());
    start_->setObjectName(QStringLiteral("trayStart"));
    exit_ = menu_->addAction(windowtext::trayExit);
    exit_->setObjectName(QStringLiteral("trayExit"));
    // The button's caption can change, so it is copied each time the menu is about to open.
    connect(menu_, &QMenu::aboutToShow, this, [this, startButton] { start_->setText(startButton->text()); });
    connect(start_, &QAction::triggered, startButton, &QPushButton::click);
    connect(exit_, &QAction::triggered, exitButton, &QPushButton::click);
    icon_->setContextMenu(menu_);
    icon_->setToolTip(windowtext::caption);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            toggleWindow();
    });
}

TrayIcon::~TrayIcon()
{
    // menu_ was made without a parent, and setContextMenu() does not take ownership of it.
    delete menu_;
}

void TrayIcon::show()
{
    icon_->show();
}

void TrayIcon::setStatus(const QString& text)
{
    icon_->setToolTip(text.isEmpty() ? windowtext::caption : windowtext::caption + QLatin1Char('\n') + text);
}

void TrayIcon::toggleWindow()
{
    // Qt counts a minimized window as visible, so it needs its own test to be restored rather than
    // hidden.
    if (window_->isVisible() && !window_->isMinimized()) {
        window_->hide();
        return;
    }
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

}  // namespace quorvex
