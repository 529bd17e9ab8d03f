/*
 * Holds a press of the start button back until a set time of day. takePress() returns true when
 * the press was used up here, to begin the wait or to cancel it, and false when the caller should
 * start now. While waiting, the button cancels and the two inputs are locked; end() undoes this
 * for a cancel and for the alarm alike.
 */
#include "gui/app/ScheduledStart.h"

#include "core/download/RunLines.h"
#include "core/download/SpeedLimit.h"
#include "core/settings/Settings.h"
#include "gui/app/WindowControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace quorvex {

// When the alarm fires, end() runs before start_, so the controls are released first and cannot
// undo what the start then shows.
ScheduledStart::ScheduledStart(Controls& ui, std::function<void()> start, QObject* parent)
    : QObject(parent), ui_(ui), start_(std::move(start)), alarm_([this] {
          end(QString());
          start_();
      })
{
    ui_.Check6->setChecked(settings::flag(keys::scheduledStart));
    ui_.Time1->setTime(settings::timeOfDay(keys::scheduledStartTime));
    // Kept at once: the next press reads them.
    connect(ui_.Check6, &QCheckBox::toggled, this, [](bool on) { settings::writeFlag(keys::scheduledStart, on); });
    connect(ui_.Time1, &QTimeEdit::timeChanged, this,
            [](QTime t) { settings::write(keys::scheduledStartTime, t.toString(QStringLiteral("HH:mm"))); });
}

bool ScheduledStart::takePress(bool idle)
{
    // Checked first, so a press during the wait cancels whatever idle says.
    if (alarm_.isActive()) {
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
    alarm_.start(speed::nextTimeOfDay(alarm_.now(), at));
    ui_.Command1->setText(windowtext::cancelScheduledStart);
    ui_.Label5->setText(windowtext::scheduledStartPending.arg(at.toString(QStringLiteral("HH:mm"))));
    ui_.Check6->setEnabled(false);
    ui_.Time1->setEnabled(false);
}

void ScheduledStart::end(const QString& statusLine)
{
    alarm_.stop();
    ui_.Command1->setText(startButtonCaption);
    // Empty when the alarm fires: the line is then left as it is.
    if (!statusLine.isEmpty())
        ui_.Label5->setText(statusLine);
    ui_.Check6->setEnabled(true);
    ui_.Time1->setEnabled(true);
}

}  // namespace quorvex
