#pragma once
// Remembers recordings whose transcoding failed, so that one broken recording cannot block the
// queue: the newest recording is always taken first, and without this record a recording the
// encoder chokes on would be taken again at every step, forever.
//
// A failure is remembered by the file's path together with its size and last-write time, so a
// recording that is replaced or finished later counts as a new file, and with the command it was
// tried with, so that mending a source's command gives its recordings a fresh start. The record
// lives in a small JSON file in the data folder and survives a restart. `clipwagon failed retry`
// changes the same file while Clipwagon runs: every change is made under a lock on the file, and
// the running program reads the file again when it finds it changed.

#include <sys/types.h>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One remembered recording, as `clipwagon failed` and the window list it.
struct TFailedRecording {
    QString Path;
    int Attempts = 0;
    QDateTime LastFailure;  // UTC
    QString Reason;         // what failed the last time
    QStringList LastLines;  // the encoder's last lines then
    // The user asked for one more try, which has not failed yet.
    bool Retried = false;
};

class TFailureRecord {
  public:
    // Failed attempts after which a recording is not tried again until it changes.
    static constexpr int MaxAttempts = 3;
    // Time that must pass after a failure before the next attempt.
    static constexpr qint64 RetryDelayMs = 10 * 60 * 1000;

    // Uses fileName as the record's file; reads it when it differs from the one in use or when
    // another program changed it since it was read.
    void UseFile(const QString& fileName);
    // False while the recording at path, encoded with command, must not be queued at the moment
    // now (UTC).
    bool MayAdmit(const QString& path, const QString& command, const QDateTime& now);
    // Counts one more failed attempt at the recording at path; returns the attempts so far.
    int RecordFailure(const QString& path, const QString& command, const QDateTime& now,
                      const QString& reason, const QStringList& lastLines);
    // The recording was transcoded after all: its failures are forgotten.
    void Forget(const QString& path);
    int Attempts(const QString& path) const;
    // The recordings with failed attempts on record, in no particular order.
    QStringList Recordings() const { return FEntries.keys(); }
    // What is remembered of the recording at path (Attempts 0 when nothing is).
    TFailedRecording Recording(const QString& path) const;

    // Drops the entries of recordings that no longer exist (or were replaced).
    void Prune();
    // The recordings given up on (MaxAttempts failures), oldest failure first, after a Prune.
    QList<TFailedRecording> GivenUp();
    // Lets the recordings at paths (all of them when paths is empty) be queued again at once for
    // one more try; returns the paths that had failures. The failures are not forgotten: a
    // retried recording that fails again counts on from them and is given up at once.
    QStringList Retry(const QStringList& paths);
    // Reads the file again when another program changed it since it was read (a retry from the
    // command line); true when it did.
    bool ReadIfChanged();

  private:
    struct TEntry {
        qint64 Size = 0;
        qint64 ModifiedMs = 0;  // last-write time, ms since the epoch
        int Attempts = 0;
        qint64 LastFailureMs = 0;  // ms since the epoch (UTC)
        QString Command;           // empty in records written before commands were kept
        QString Reason;
        QStringList LastLines;
        bool Retried = false;
    };

    // True when the file at path still is the one the entry was made for.
    static bool SameFile(const QString& path, const TEntry& entry);
    // Runs change on the entries read fresh from the file, under the file's lock, and saves them.
    template <typename TChange>
    void Change(TChange change);
    void Load();
    void Save();

    QString FFileName;
    QHash<QString, TEntry> FEntries;
    // The file as last read or written (inode and change time), to notice another program's change.
    ino_t FInode = 0;
    qint64 FChangedNs = -1;
};
