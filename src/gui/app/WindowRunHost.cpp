/*
 * Links download runs and link analyses to the main window: status texts and progress go out to
 * its labels and one bar, and the answers of its controls, dialogs and stored settings come back.
 * runOptions() gathers these answers into one value when it is called, taking the counts and speed
 * limit from storedRunLimits(). The bar's maximum has to be set before its value, because it fixes
 * the scale by which the value is divided. The three callbacks are filled in from outside.
 */
#include "gui/app/WindowRunHost.h"

#include "core/download/Retries.h"
#include "core/probe/Prober.h"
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

RunLimits storedRunLimits()
{
    SpeedLimit speed;
    // The setting counts units of 1024 bytes. It is widened before the multiplication, so 3000000
    // gives 3072000000, which an int could not hold.
    speed.bytesPerSecond = qint64(settings::number(keys::speedLimit)) * 1024;
    speed.scheduled = settings::flag(keys::speedLimitHours);
    speed.from = settings::timeOfDay(keys::speedLimitFrom);
    speed.to = settings::timeOfDay(keys::speedLimitTo);
    // The values are matched by position, and the four counts come from the same function, so
    // swapping two of them would still compile.
    return {settings::number(keys::itemsAtOnce), settings::number(keys::connectionsPerSite),
            settings::number(keys::segmentsPerFile), settings::number(keys::retriesPerItem), speed};
}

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
    // The added 1 keeps the quotient within int. A maximum of 5000000000 gives 2 + 1 = 3, and the
    // bar runs to 1666666666; up to INT_MAX the scale stays 1.
    progressScale_ = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    ui_.ProgressBar1->setMaximum(int(maximum / progressScale_));
}

void WindowRunHost::setProgressValue(qint64 value)
{
    // Divides while still 64 bits wide, then clamps: QProgressBar ignores a value outside its
    // range, so an overrun would leave the bar where it was instead of full.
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

void WindowRunHost::setSaveFolder(const QString& folder)
{
    // Changes only the window's state; the text in the folder box is set separately by
    // setFolderBoxText().
    state_.saveFolder = folder;
}

bool WindowRunHost::storeInInfoLibrary() const
{
    return ui_.Check2->isChecked();
}

RunOptions WindowRunHost::runOptions() const
{
    const RuntimeSettings& runtime = state_.runtime;
    RunOptions o;
    o.storeInFolder = ui_.Check1->isChecked();
    o.storeInInfoLibrary = ui_.Check2->isChecked();
    o.articleType = runtime.currentArticleType;
    o.analyseFirst = ui_.Check3->isChecked();
    o.removeAfterDownload = ui_.Check4->isChecked();
    o.createTree = ui_.Check5->isChecked();
    // Rename is the fallback: it is also the result when none of the buttons is checked.
    if (ui_.Option1[0]->isChecked())
        o.clash = ClashPolicy::Overwrite;
    else
        o.clash = ui_.Option1[1]->isChecked() ? ClashPolicy::Skip : ClashPolicy::Rename;
    o.names = ui_.Option5[0]->isChecked() ? NameSource::FileName : NameSource::LinkName;
    o.useDownloadMethod = runtime.useDownloadMethod;
    o.showPagePictures = runtime.showPagePictures;
    o.continueKept = runtime.continueKept;
    o.closeWhenFinished = runtime.closeWhenFinished;
    // Only the value 1 turns this on; other numbers count as off.
    o.retryFailedTwice = runtime.retryFailedTwice == 1;
    o.keptDays = settings::number(keys::keepUnfinishedDays);
    o.limits = storedRunLimits();
    o.proxy = net::ProxySetup::read();
    o.trust = net::Trust::withFile(settings::read(keys::caCertificates));
    // Copies of the options share this one read-only object, which holds the settings as read now.
    o.sites = std::make_shared<const ProbeSettings>(ProbeSettings::read());
    o.types = TypeFolders::read();
    o.firstRetryWait = firstRetryWait();
    return o;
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
    // The dialog works on the same runtime settings from which runOptions() takes the article
    // type; the result tells only whether it was accepted.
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
    // Calling an empty std::function throws, so a callback that has not been set is skipped.
    if (refresh)
        refresh();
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
