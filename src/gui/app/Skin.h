#pragma once

#include "core/base/Failure.h"

#include <QString>

#include <optional>

class QWidget;

// The window skin: a Qt style sheet in a file ending in ".skn".
namespace quorvex::skin {

// Applies the skin file to the window; the failure, with the window unchanged, when the file cannot
// be read or is no style sheet.
std::optional<Failure> apply(QWidget* window, const QString& path);
// Start-up: a first start gets the default skin in the default product folder; then the skin of
// the settings is applied. A missing skin file is warned about and is not a failure.
std::optional<Failure> applyAtStartUp(QWidget* window, const QString& productFolder);
// "更换皮肤...": a skin chosen in the file dialog is applied and kept in the settings; one that
// cannot be applied is told.
void change(QWidget* window, const QString& productFolder);
// The exit button's clean-up: the skin is released when the skin file of the settings exists.
void release(QWidget* window);

}  // namespace quorvex::skin
