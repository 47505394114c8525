#pragma once
// Saves and restores a window's position and size in the settings store, in a section named after
// the window ("MainFrm" for the main window): Top, Left, Height, Width and Visible.

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// Writes Top and Left, Height and Width when the window can be resized, and Visible.
void SaveFormState(QWidget* form, const QString& section);

// Restores what SaveFormState wrote. Nothing happens on a first start (no "Top"); a stored Height
// of 0 restores the position only. The place is brought within the screen it overlaps most
// (FitIntoScreens), so the window never opens out of reach, also when the screen is smaller than
// at the last run or a monitor was unplugged. The stored visibility is applied only when
// restoreVisibility is set: the main window's visibility at start is decided by the command line
// and the tray, not by how it was left.
void RestoreFormState(QWidget* form, const QString& section, bool restoreVisibility = false);

// Where a window whose frame was at frame goes on screens (their available areas, the primary
// first): onto the screen it overlaps most, or the primary one when it overlaps none; no larger
// than that screen, and wholly on it.
QRect FitIntoScreens(const QRect& frame, const QList<QRect>& screens);
