// Finding docked iPods: mounted file systems and folders the user names in the settings.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "medialibrary/ipod_database.h"
#include "medialibrary/media_library.h"
#include "settings/options.h"

namespace {

// /proc/self/mounts writes blanks, tabs, newlines and backslashes in paths as octal escapes
// ("\040" for a blank).
QString DecodeMountField(const QByteArray& field) {
    QByteArray decoded;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                decoded += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        decoded += field[i];
    }
    return QFile::decodeName(decoded);
}

QStringList MountPoints() {
    QStringList mountPoints;
    QFile mounts("/proc/self/mounts");
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2) {
                mountPoints << DecodeMountField(fields[1]);
            }
        }
    }
    for (const QString& folder : LoadOptions().IPodMountPoints.split(';')) {
        if (!folder.trimmed().isEmpty()) {
            mountPoints << folder.trimmed();
        }
    }
    return mountPoints;
}

bool HoldsIPod(const QString& mountPoint) {
    return QFileInfo(QDir(mountPoint).filePath("iPod_Control/iTunes/iTunesDB")).isFile();
}

}  // namespace

QStringList FindMountedIPods() {
    QStringList ipods;
    for (const QString& mountPoint : MountPoints()) {
        const QString clean = QDir::cleanPath(mountPoint);
        if (!ipods.contains(clean) && HoldsIPod(clean)) {
            ipods << clean;
        }
    }
    return ipods;
}

QString IPodName(const QString& mountPoint) {
    try {
        const QString name = TIPodDatabase(mountPoint).Name();
        if (!name.isEmpty()) {
            return name;
        }
    } catch (const EMediaLibraryError&) {
        // An unreadable database still names a docked iPod: by its folder.
    }
    return QFileInfo(mountPoint).fileName();
}
