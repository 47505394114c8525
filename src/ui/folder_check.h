#pragma once
// The wizard and the source dialog ask before they keep a source folder that does not exist: a
// typing error is caught, and a share or disk that is mounted later can still be chosen.

class QString;
class QWidget;

// True when path is a folder, or the user chose to keep it although it does not exist.
bool FolderExistsOrIsKept(QWidget* parent, const QString& path);
