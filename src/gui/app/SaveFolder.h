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

// The save-folder panel of the main window: the folder box Combo1 with the remembered folders of
// SaveList.dat, Image1 to choose a folder and Image2 to open it.
class SaveFolderPanel {
public:
    SaveFolderPanel(QWidget* window, QComboBox* box, QString& saveFolder);

    // Start-up: the history in the list, the current folder in the box.
    void fill();
    // Image1: the folder dialog; the folder chosen is made, kept in the settings and remembered.
    void choose();
    // Image2: the folder in the file manager.
    void open() const;

private:
    QWidget* window_;
    QComboBox* box_;
    QString& saveFolder_;
};

}  // namespace quorvex
