#pragma once

class QDialog;
class QString;

namespace quorvex {

// The width a window needs for the desktop to show its whole title in the title bar: the title set
// bold in the title-bar font, beside room for the window's icon and three buttons.
int titleBarWidth(const QString& title);

// Makes a dialog at least as wide as its title bar needs; call it once the title is set.
void showWholeTitle(QDialog* dialog);

}  // namespace quorvex
