/*
 * Holds back a press of the start button until a set time of day. takePress() begins or cancels
 * the wait, the one-shot timer ends it and runs start_, and begin() and end() switch the button's
 * caption and lock or free the two boxes.
 */
#include "gui/app/ScheduledStart.h"

#include "core/download/DownloadRun.h"
#include "core/download/SpeedLimit.h"
#include "core/settings/Settings.h"
#include "gui/app/WindowControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace quorvex {

ScheduledStart::ScheduledStart(Controls& ui, std::function<void()> start, QObject* parent)
    : QObject(parent), ui_(ui), start_(std::move(start))
{
    ui_.Check6->setChecked(settings::flag(keys::scheduledStart));
    ui_.Time1->setTime(settings::timeOfDay(keys::scheduledStartTime));
    // Kept at once: the next press reads them.
    connect(ui_.Check6, &QCheckBox::toggled, this, [](bool on) { settings::writeFlag(keys::scheduledStart, on); });
    connect(ui_.Time1, &QTimeEdit::timeChanged, this,
            [](QTime t) { settings::write(keys::scheduledStartTime, t.toString(QStringLiteral("HH:mm"))); });
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may be minutes off over hours
    // The controls are restored before start_() runs, so end() cannot overwrite what it shows. The
    // empty text leaves Label5 alone.
    connect(&timer_, &QTimer::timeout, this, [this] {
        end(QString());
        start_();
    });
}

bool ScheduledStart::takePress(bool idle)
{
    // A pending wait is checked first, so a press cancels it whatever idle or the setting says.
    if (timer_.isActive()) {
        end(windowtext::scheduledStartCancelled);
        return true;
    }
    if (!idle || !settings::flag(keys::scheduledStart))
        return false;
    begin(settings::timeOfDay(keys::scheduledStartTime));
    return true;
}

void ScheduledStart::begin(QTime at)
{
    // The timer takes milliseconds as an int; a full day is 86,400,000, which fits.
    timer_.start(int(speed::untilTimeOfDay(clock_(), at)));
    ui_.Command1->setText(windowtext::cancelScheduledStart);
    ui_.Label5->setText(windowtext::scheduledStartPending.arg(at.toString(QStringLiteral("HH:mm"))));
    ui_.Check6->setEnabled(false);
    ui_.Time1->setEnabled(false);
}

void ScheduledStart::end(const QString& statusLine)
{
    timer_.stop();
    ui_.Command1->setText(startButtonCaption);
    if (!statusLine.isEmpty())
        ui_.Label5->setText(statusLine);
    ui_.Check6->setEnabled(true);
    ui_.Time1->setEnabled(true);
}

}  // namespace quorvex
