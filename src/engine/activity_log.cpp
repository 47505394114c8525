/*
 * Appends each log line by opening the file for that one line, and keeps the set of keys already
 * told. FirstTime marks a key the first time it is asked about, and SetTold sets or clears one by
 * hand.
 */
#include "engine/activity_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

void TActivityLog::Append(const QString& fileName, const QString& line) {
    // The folder is made on every call, so a log whose folder was removed during the run is still
    // written.
    QDir().mkpath(QFileInfo(fileName).path());
    const QByteArray bytes = line.toUtf8();
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() &&
        file.flush()) {
        FWriteFailed = false;
        return;
    }
    if (!FWriteFailed) {
        FWriteFailed = true;
        std::fprintf(stderr, "Clipwagon: could not write to the log file %s\n",
                     qPrintable(fileName));
    }
}

void TActivityLog::SetTold(const QString& key, bool told) {
    if (told) {
        FTold.insert(key);
    } else {
        FTold.remove(key);
    }
}

bool TActivityLog::FirstTime(const QString& key) {
    if (FTold.contains(key)) {
        return false;
    }
    FTold.insert(key);
    return true;
}
