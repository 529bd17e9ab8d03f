#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace quorvex {

// Shows the folder dialog on browseStartFolder(startPath) and returns the chosen folder, or the start
// path when the dialog is cancelled; either way with a trailing "/".
QString browseForFolder(QWidget* owner, const QString& startPath, const QString& prompt);

// Widens the box's drop-down list to its longest entry (plus the scroll bar from 9 entries on);
// the list is never narrower than the box. Returns the width asked for.
int fitDropDownWidth(QComboBox* box);

}  // namespace quorvex
