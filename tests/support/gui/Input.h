#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

namespace quorvex::test {

// Synthetic input for widgets, delivered at once as the window system would deliver it.
void mousePress(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = {});
void mouseRelease(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = {});
void mouseClick(QWidget* widget, Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = {});
void mouseDoubleClick(QWidget* widget, QPoint pos);
void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

}  // namespace quorvex::test
