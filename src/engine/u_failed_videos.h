#pragma once
// Remembers recordings whose transcoding failed, so that one broken recording cannot block the
// queue: the newest recording is always taken first, and without this record a recording the
// encoder chokes on would be taken again at every step, forever.
//
// A failure is remembered by the file's path together with its size and last-write time, so a
// recording that is replaced or finished later counts as a new file. The record lives in a small
// JSON file in the data folder and survives a restart.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class TFailedVideos {
  public:
    // Failed attempts after which a recording is not tried again until it changes.
    static constexpr int MaxAttempts = 3;
    // Time that must pass after a failure before the next attempt.
    static constexpr qint64 RetryDelayMs = 10 * 60 * 1000;

    // Uses fileName as the record's file, reading it when it differs from the one in use.
    void UseFile(const QString& fileName);
    // False while the recording at path must not be queued at the moment now (UTC).
    bool MayAdmit(const QString& path, const QDateTime& now);
    // Counts one more failed attempt at the recording at path; returns the attempts so far.
    int RecordFailure(const QString& path, const QDateTime& now);
    // The recording was transcoded after all: its failures are forgotten.
    void Forget(const QString& path);
    int Attempts(const QString& path) const;
    // The recordings with failed attempts on record, in no particular order.
    QStringList Recordings() const { return FEntries.keys(); }

  private:
    struct TEntry {
        qint64 Size = 0;
        qint64 ModifiedMs = 0;  // last-write time, ms since the epoch
        int Attempts = 0;
        qint64 LastFailureMs = 0;  // ms since the epoch (UTC)
    };

    // True when the file at path still is the one the entry was made for.
    static bool SameFile(const QString& path, const TEntry& entry);
    void Load();
    void Save() const;

    QString FFileName;
    QHash<QString, TEntry> FEntries;
};
