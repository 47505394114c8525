/*
 * Keeps failure entries for each recording in memory and in a JSON file, and uses them to decide
 * whether a recording may be queued again. Every change goes through Change: it takes an exclusive
 * flock on a ".lock" file beside the record, loads the file again, applies the edit and saves the
 * file whole, so a change made by another process is never written over. Reads outside Change
 * depend on ReadIfChanged, which compares the file's inode and modification time with those seen
 * at the last load or save. With no file name set, the entries live in memory only.
 */
#include "queue/failure_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

namespace {

// An exclusive lock on a file beside the record, held for the object's life: the running program
// and `clipwagon failed retry` never change the record at the same time.
class TRecordLock {
  public:
    // The folder is created first so that the lock file can be opened on first use. If open fails,
    // FDescriptor stays -1 and no lock is held.
    explicit TRecordLock(const QString& fileName) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        FDescriptor = open(QFile::encodeName(fileName + ".lock").constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock is tried again only when a signal interrupted it.
        while (FDescriptor >= 0 && flock(FDescriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor releases the flock.
    ~TRecordLock() {
        if (FDescriptor >= 0) {
            close(FDescriptor);
        }
    }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;

  private:
    int FDescriptor = -1;
};

// The file's inode and last change in nanoseconds: a save replaces the file, so either differs
// after another program's change. False when there is no file.
bool FileStamp(const QString& fileName, ino_t* inode, qint64* changedNs) {
    // Example: tv_sec 2 and tv_nsec 500 give 2000000500.
    struct stat info {};
    if (stat(QFile::encodeName(fileName).constData(), &info) != 0) {
        return false;
    }
    *inode = info.st_ino;
    *changedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// Paths are made absolute and stripped of "." and ".." parts, so "x/../b.ts" matches the stored
// path of b.ts when both resolve from the same working folder.
QString CleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// A new file name always reloads. The same name reloads only when the file changed on disk.
void TFailureRecord::UseFile(const QString& fileName) {
    if (fileName != FFileName) {
        FFileName = fileName;
        Load();
        return;
    }
    ReadIfChanged();
}

// Size and last-write time are compared in milliseconds. A missing file never matches, so its
// entry counts as gone.
bool TFailureRecord::SameFile(const QString& path, const TEntry& entry) {
    const QFileInfo info(path);
    return info.exists() && info.size() == entry.Size &&
           info.lastModified().toMSecsSinceEpoch() == entry.ModifiedMs;
}

template <typename TChange>
void TFailureRecord::Change(TChange change) {
    if (FFileName.isEmpty()) {
        change();  // kept in memory only
        return;
    }
    // Loading under the lock means the edit is applied to what is on disk now, not to a stale
    // copy. The lock is released only after Save.
    TRecordLock lock(FFileName);
    Load();
    if (change()) {
        Save();
    }
}

bool TFailureRecord::MayAdmit(const QString& path, const QString& command, const QDateTime& now) {
    const auto it = FEntries.constFind(path);
    if (it == FEntries.constEnd()) {
        return true;
    }
    // Replaced or grown since it failed, or to be encoded another way: a fresh start.
    if (!SameFile(path, *it) || (!it->Command.isEmpty() && it->Command != command)) {
        // The entry is dropped from the file as well, so the next failure counts from one.
        Change([&] { return FEntries.remove(path) > 0; });
        return true;
    }
    // Example: with MaxAttempts 3 and RetryDelayMs 600000, an entry with 2 attempts that failed 5
    // minutes ago is refused, and is admitted after 10 minutes. At 3 attempts, only Retried admits
    // it.
    return it->Retried || (it->Attempts < MaxAttempts &&
                           now.toMSecsSinceEpoch() - it->LastFailureMs >= RetryDelayMs);
}

int TFailureRecord::RecordFailure(const QString& path, const QString& command, const QDateTime& now,
                                 const QString& reason, const QStringList& lastLines) {
    // attempts is set inside the lambda, which Change always runs.
    int attempts = 0;
    Change([&] {
        TEntry entry = FEntries.value(path);
        // A new path, a changed file or another command starts a fresh entry with the file's
        // current size and time, so Attempts counts from one.
        if (!SameFile(path, entry) || entry.Command != command) {
            const QFileInfo info(path);
            entry = TEntry();
            entry.Size = info.size();
            entry.ModifiedMs = info.lastModified().toMSecsSinceEpoch();
        }
        ++entry.Attempts;
        // A failure uses up a retry: an entry already at MaxAttempts is given up again at once.
        entry.Retried = false;
        entry.LastFailureMs = now.toMSecsSinceEpoch();
        entry.Command = command;
        entry.Reason = reason;
        entry.LastLines = lastLines;
        FEntries.insert(path, entry);
        attempts = entry.Attempts;
        return true;
    });
    return attempts;
}

// A path with no entry in memory never takes the lock or rewrites the file.
void TFailureRecord::Forget(const QString& path) {
    if (FEntries.contains(path)) {
        Change([&] { return FEntries.remove(path) > 0; });
    }
}

// Unknown paths give the default entry's 0.
int TFailureRecord::Attempts(const QString& path) const {
    return FEntries.value(path).Attempts;
}

TFailedRecording TFailureRecord::Recording(const QString& path) const {
    const auto it = FEntries.constFind(path);
    if (it == FEntries.constEnd()) {
        // Only Path is set here; the other fields keep their defaults.
        return {path};
    }
    return {path, it->Attempts, QDateTime::fromMSecsSinceEpoch(it->LastFailureMs, Qt::UTC),
            it->Reason, it->LastLines, it->Retried};
}

void TFailureRecord::Prune() {
    // The scan over the current entries avoids the lock and the write when nothing is gone. Inside
    // Change, the same test runs again on the entries just loaded.
    auto gone = [](const auto& item) { return !SameFile(item.key(), item.value()); };
    if (std::none_of(FEntries.keyValueBegin(), FEntries.keyValueEnd(),
                     [&](const auto& pair) { return !SameFile(pair.first, pair.second); })) {
        return;  // nothing to drop: the record is not touched
    }
    Change([&] { return FEntries.removeIf(gone) > 0; });
}

// The file is read again and pruned first, so the list includes command-line retries and leaves
// out vanished files.
QList<TFailedRecording> TFailureRecord::GivenUp() {
    ReadIfChanged();
    Prune();
    QList<TFailedRecording> list;
    for (auto it = FEntries.constBegin(); it != FEntries.constEnd(); ++it) {
        // Retried entries are left out even at MaxAttempts, because they have one more try coming.
        if (it->Attempts >= MaxAttempts && !it->Retried) {
            list.append(Recording(it.key()));
        }
    }
    std::sort(list.begin(), list.end(), [](const TFailedRecording& a, const TFailedRecording& b) {
        return a.LastFailure < b.LastFailure;
    });
    return list;
}

// Both the given paths and the stored keys are cleaned, so relative arguments match. An empty list
// matches every entry. The returned list holds the stored keys.
QStringList TFailureRecord::Retry(const QStringList& paths) {
    QStringList retried;
    Change([&] {
        QStringList wanted;
        for (const QString& path : paths) {
            wanted << CleanAbsolute(path);
        }
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if (paths.isEmpty() || wanted.contains(CleanAbsolute(it.key()))) {
                retried << it.key();
                it->Retried = true;
            }
        }
        // When nothing matched, Change does not save.
        return !retried.isEmpty();
    });
    return retried;
}

bool TFailureRecord::ReadIfChanged() {
    if (FFileName.isEmpty()) {
        return false;  // kept in memory only
    }
    ino_t inode = 0;
    qint64 changedNs = -1;
    if (!FileStamp(FFileName, &inode, &changedNs)) {
        // A negative FChangedNs means there was no file at the last load either, so nothing
        // changed.
        if (FChangedNs < 0) {
            return false;
        }
        Load();  // removed by someone: nothing is remembered any more
        return true;
    }
    // A new inode, from a save that replaced the file, or a new modification time each count as a
    // change.
    if (inode == FInode && changedNs == FChangedNs) {
        return false;
    }
    Load();
    return true;
}

void TFailureRecord::Load() {
    // Everything is reset first, so a missing or unreadable file leaves an empty record with
    // FChangedNs at -1.
    FEntries.clear();
    FInode = 0;
    FChangedNs = -1;
    QFile file(FFileName);
    if (FFileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    // The stamp of the version read here is what ReadIfChanged later compares against.
    FileStamp(FFileName, &FInode, &FChangedNs);
    // A damaged record only costs the remembered failures; it never stops the engine.
    const QJsonArray videos = QJsonDocument::fromJson(file.readAll()).object()["videos"].toArray();
    for (const QJsonValue& value : videos) {
        const QJsonObject o = value.toObject();
        const QString path = o["path"].toString();
        // Entries without a path are skipped. Missing fields take the QJson defaults: 0, empty or
        // false.
        if (path.isEmpty()) {
            continue;
        }
        TEntry entry;
        entry.Size = o["size"].toInteger();
        entry.ModifiedMs = o["modified"].toInteger();
        entry.Attempts = o["attempts"].toInt();
        entry.LastFailureMs = o["lastFailure"].toInteger();
        entry.Command = o["command"].toString();
        entry.Reason = o["reason"].toString();
        entry.Retried = o["retried"].toBool();
        for (const QJsonValue& line : o["lastLines"].toArray()) {
            entry.LastLines << line.toString();
        }
        FEntries.insert(path, entry);
    }
}

void TFailureRecord::Save() {
    QJsonArray videos;
    for (auto it = FEntries.constBegin(); it != FEntries.constEnd(); ++it) {
        videos.append(QJsonObject{{"path", it.key()},
                                  {"size", it->Size},
                                  {"modified", it->ModifiedMs},
                                  {"attempts", it->Attempts},
                                  {"lastFailure", it->LastFailureMs},
                                  {"command", it->Command},
                                  {"reason", it->Reason},
                                  {"retried", it->Retried},
                                  {"lastLines", QJsonArray::fromStringList(it->LastLines)}});
    }
    // Written whole or not at all, so a crash never leaves half a record.
    QSaveFile file(FFileName);
    // If open or commit fails, the file on disk and the stored stamp keep their old values.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{"videos", videos}}).toJson());
        if (file.commit()) {
            // Stamping after the commit keeps this program's own write from looking like another
            // program's change.
            FileStamp(FFileName, &FInode, &FChangedNs);
        }
    }
}
