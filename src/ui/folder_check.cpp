/*
 * Returns true at once when the path is an existing folder; otherwise asks in a Yes/No box, whose
 * default is No, whether to keep it anyway.
 */
#include "ui/folder_check.h"

#include <QFileInfo>
#include <QMessageBox>

bool FolderExistsOrIsKept(QWidget* parent, const QString& path) {
    // A path naming a file rather than a folder also fails here and leads to the question.
    if (QFileInfo(path).isDir()) {
        return true;
    }
    const QString text =
        QObject::tr(
            "The folder %1 does not exist.\n\nKeep it anyway? A share or disk that is "
            "not mounted now is scanned once it is there.")
            .arg(path);
    // Only an explicit Yes keeps the path.
    return QMessageBox::question(parent, QStringLiteral("Clipwagon"), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
