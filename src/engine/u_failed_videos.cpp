/*
 * Keeps the failure record in memory as a hash from recording path to entry, and mirrors it to a
 * JSON file. UseFile loads the file. MayAdmit, RecordFailure and Forget each save right away when
 * they change an entry, so the file on disk stays current after every call. An entry counts only
 * while the file's size and last-write time in milliseconds still match it. A mismatch makes the
 * recording a new file.
 */
#include "engine/u_failed_videos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// A repeated call with the same name keeps the entries in memory. A different name replaces them
// with that file's contents, or with nothing if it can't be read.
void TFailedVideos::UseFile(const QString& fileName) {
    if (fileName == FFileName) {
        return;
    }
    FFileName = fileName;
    Load();
}

bool TFailedVideos::SameFile(const QString& path, const TEntry& entry) {
    const QFileInfo info(path);
    return info.exists() && info.size() == entry.Size &&
           info.lastModified().toMSecsSinceEpoch() == entry.ModifiedMs;
}

bool TFailedVideos::MayAdmit(const QString& path, const QDateTime& now) {
    const auto it = FEntries.constFind(path);
    if (it == FEntries.constEnd()) {
        return true;
    }
    // A recording that has vanished also fails SameFile, so its entry is dropped and saved away
    // here.
    if (!SameFile(path, *it)) {
        // Replaced or grown since it failed: a new recording deserves a fresh start.
        FEntries.remove(path);
        Save();
        return true;
    }
    // Example with MaxAttempts 3 and a 10-minute delay: 2 attempts and a failure 5 minutes ago
    // gives false, and 10 minutes after it gives true. At 3 attempts it stays false until the file
    // changes.
    return it->Attempts < MaxAttempts &&
           now.toMSecsSinceEpoch() - it->LastFailureMs >= RetryDelayMs;
}

int TFailedVideos::RecordFailure(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    TEntry entry = FEntries.value(path);
    // A path with no entry gets a default one with size 0, which SameFile rejects for any
    // non-empty file. The count then restarts from the current size and time, so the first failure
    // returns 1.
    if (!SameFile(path, entry)) {
        entry = TEntry();
        entry.Size = info.size();
        entry.ModifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    ++entry.Attempts;
    entry.LastFailureMs = now.toMSecsSinceEpoch();
    FEntries.insert(path, entry);
    Save();
    return entry.Attempts;
}

void TFailedVideos::Forget(const QString& path) {
    if (FEntries.remove(path) > 0) {
        Save();
    }
}

int TFailedVideos::Attempts(const QString& path) const {
    return FEntries.value(path).Attempts;
}

void TFailedVideos::Load() {
    FEntries.clear();
    QFile file(FFileName);
    if (FFileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    // A damaged record only costs the remembered failures; it never stops the engine.
    const QJsonArray videos = QJsonDocument::fromJson(file.readAll()).object()["videos"].toArray();
    // Missing fields read as zero, and entries without a path are skipped.
    for (const QJsonValue& value : videos) {
        const QJsonObject o = value.toObject();
        const QString path = o["path"].toString();
        if (path.isEmpty()) {
            continue;
        }
        TEntry entry;
        entry.Size = o["size"].toInteger();
        entry.ModifiedMs = o["modified"].toInteger();
        entry.Attempts = o["attempts"].toInt();
        entry.LastFailureMs = o["lastFailure"].toInteger();
        FEntries.insert(path, entry);
    }
}

void TFailedVideos::Save() const {
    if (FFileName.isEmpty()) {
        return;
    }
    QJsonArray videos;
    for (auto it = FEntries.constBegin(); it != FEntries.constEnd(); ++it) {
        videos.append(QJsonObject{{"path", it.key()},
                                  {"size", it->Size},
                                  {"modified", it->ModifiedMs},
                                  {"attempts", it->Attempts},
                                  {"lastFailure", it->LastFailureMs}});
    }
    // The folder is made first because QSaveFile needs it. An open or commit that fails is not
    // reported, so the in-memory record stays ahead of the file.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // Written whole or not at all, so a crash never leaves half a record.
    QSaveFile file(FFileName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{"videos", videos}}).toJson());
        file.commit();
    }
}
