#pragma once
// Files the benchmarks make as a user's folders hold them.

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>

// The files of a real folder were finished a while ago: their last-write times are set an hour
// back, as a scan takes a recording only once it has been left alone for a while, and trusts what
// it read only from files that had settled when it read them.
inline bool WriteBackdated(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        return false;
    }
    file.close();
    const timespec anHourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
