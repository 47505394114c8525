// Scanning a source folder. (The readiness probe and the scan itself come with the library.)

#include <QFile>

#include "library/u_video_source.h"

bool FileIsReady(const QString& fullPath) {
    QFile file(fullPath);
    return file.open(QIODevice::ReadWrite);
}
