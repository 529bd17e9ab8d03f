#include "gui/app/WindowRunHost.h"

#include "core/settings/Settings.h"

#include "gui/app/WindowControls.h"
#include "gui/app/WindowState.h"
#include "gui/common/Messages.h"
#include "gui/download/sizeOK.h"
#include "gui/store/Form_SelArticalType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <climits>

namespace quorvex {

WindowRunHost::WindowRunHost(QWidget* window, Controls& ui, WindowState& state)
    : window_(window), ui_(ui), state_(state)
{
}

void WindowRunHost::showLoadProgress(int value, int maximum)
{
    setProgressMaximum(maximum);
    setProgressValue(value);
    ui_.ProgressBar1->repaint();
}

void WindowRunHost::setStatusLine(const QString& t)
{
    ui_.Label5->setText(t);
}

void WindowRunHost::setConnectionLine(const QString& t)
{
    ui_.Label6->setText(t);
}

void WindowRunHost::setSizeLine(const QString& t)
{
    ui_.Label10->setText(t);
}

void WindowRunHost::setErrorLine(const QString& t)
{
    ui_.Label2->setText(t);
}

void WindowRunHost::setCaption(const QString& t)
{
    window_->setWindowTitle(t);
}

void WindowRunHost::setProgressMaximum(qint64 maximum)
{
    maximum = std::max<qint64>(maximum, 0);
    progressScale_ = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    ui_.ProgressBar1->setMaximum(int(maximum / progressScale_));
}

void WindowRunHost::setProgressValue(qint64 value)
{
    ui_.ProgressBar1->setValue(int(std::clamp<qint64>(value / progressScale_, 0, ui_.ProgressBar1->maximum())));
}

void WindowRunHost::setProgressCaption(const QString& t)
{
    ui_.Label3->setText(t);
}

void WindowRunHost::setStateCaption(const QString& t)
{
    ui_.Label4->setText(t);
}

QString WindowRunHost::folderBoxText() const
{
    return ui_.Combo1->currentText();
}

void WindowRunHost::setFolderBoxText(const QString& t)
{
    ui_.Combo1->setEditText(t);
}

void WindowRunHost::focusFolderBox()
{
    ui_.Combo1->setFocus();
}

QString WindowRunHost::saveFolder() const
{
    return state_.saveFolder;
}

void WindowRunHost::setSaveFolder(const QString& folder)
{
    state_.saveFolder = folder;
}

bool WindowRunHost::storeInFolder() const
{
    return ui_.Check1->isChecked();
}

bool WindowRunHost::storeInInfoLibrary() const
{
    return ui_.Check2->isChecked();
}

bool WindowRunHost::analyseFirst() const
{
    return ui_.Check3->isChecked();
}

bool WindowRunHost::removeAfterDownload() const
{
    return ui_.Check4->isChecked();
}

bool WindowRunHost::createTree() const
{
    return ui_.Check5->isChecked();
}

ClashPolicy WindowRunHost::clashPolicy() const
{
    if (ui_.Option1[0]->isChecked())
        return ClashPolicy::Overwrite;
    return ui_.Option1[1]->isChecked() ? ClashPolicy::Skip : ClashPolicy::Rename;
}

NameSource WindowRunHost::nameSource() const
{
    return ui_.Option5[0]->isChecked() ? NameSource::FileName : NameSource::LinkName;
}

RunLimits WindowRunHost::runLimits() const
{
    return RunLimits::fromSettings();
}

QString WindowRunHost::caCertificateFile() const
{
    return settings::read(keys::caCertificates);
}

QString WindowRunHost::startCaption() const
{
    return ui_.Command1->text();
}

void WindowRunHost::setStartCaption(const QString& t)
{
    ui_.Command1->setText(t);
    ui_.Command1->repaint();
}

bool WindowRunHost::askYesNo(const QString& question)
{
    return messages::ask(window_, question);
}

void WindowRunHost::showError(const QString& t)
{
    messages::error(window_, t);
}

void WindowRunHost::showInformation(const QString& t)
{
    messages::information(window_, t);
}

void WindowRunHost::showWarning(const QString& t)
{
    messages::warning(window_, t);
}

bool WindowRunHost::chooseArticleType()
{
    Form_SelArticalType dialog(state_.db, state_.runtime, window_);
    return dialog.exec() == QDialog::Accepted;
}

SameFileChoice WindowRunHost::askSameFile(const SameFileChoice& current)
{
    sizeOK dialog(current, window_);
    return dialog.ask();
}

void WindowRunHost::refreshCounts()
{
    if (refresh)
        refresh();
}

void WindowRunHost::verifyLink(int index)
{
    if (verify)
        verify(index);
}

void WindowRunHost::stopAnalysis()
{
    if (stopAnalysing)
        stopAnalysing();
}

void WindowRunHost::pressExit()
{
    if (exit)
        exit();
}

}  // namespace quorvex
