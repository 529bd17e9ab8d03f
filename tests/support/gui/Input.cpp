/*
 * Sends made-up mouse and key events straight to a widget, without the window system. Delivery is
 * synchronous: the widget's handlers have run when a function returns. Clicks are put together
 * from the press and release functions.
 */
#include "Input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quorvex::test {

namespace {
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}
}  // namespace

void mousePress(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers)
{
    // The button state is the one after the event: the pressed button is down here, and none is
    // down on release.
    sendMouse(widget, QEvent::MouseButtonPress, button, button, pos, modifiers);
}

void mouseRelease(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers)
{
    sendMouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, pos, modifiers);
}

void mouseClick(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers)
{
    mousePress(widget, button, pos, modifiers);
    mouseRelease(widget, button, pos, modifiers);
}

void mouseDoubleClick(QWidget* widget, QPoint pos)
{
    mouseClick(widget, Qt::LeftButton, pos);
    // Qt reports the second press of a double click as this event, so the order is press, release,
    // double click, release.
    sendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, pos, {});
    mouseRelease(widget, Qt::LeftButton, pos);
}

void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The event carries no text, so it suits shortcuts and control keys, not typing into a field.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

}  // namespace quorvex::test
