#pragma once
// Saves and restores a window's position and size in the settings store, in a section named after
// the window ("MainFrm" for the main window): Top, Left, Height, Width and Visible.

#include <QString>

class QWidget;

// Writes Top and Left, Height and Width when the window can be resized, and Visible.
void SaveFormState(QWidget* form, const QString& section);

// Restores what SaveFormState wrote. Nothing happens on a first start (no "Top"); a stored Height
// of 0 restores the position only. A position that lies on no screen any more (a monitor was
// unplugged) is not restored, so the window never opens out of reach. The stored visibility is
// applied only when restoreVisibility is set: the main window's visibility at start is decided
// by the command line and the tray, not by how it was left.
void RestoreFormState(QWidget* form, const QString& section, bool restoreVisibility = false);
