#pragma once
// What queued recordings wait for. A failure of the surroundings (the output folder missing, not
// writable or full; a program that is missing or cannot start; a command the encoder refuses) is
// no fault of the recording: every recording that needs the same thing waits until the next
// scheduled rescan tries again, and the others go on.
//
// Each thing a job needs has a key ("output", "system", "program:ffmpeg", "command:…"). The waits
// hold the keys that failed since the last retry, with the reason, and what the log last said of
// each, so that a pause is told once when it begins and once when it ends.

#include <QHash>
#include <QString>
#include <QStringList>

#include "jobs/transcode_job.h"
#include "recordings/encoding_params.h"

class TWaits {
  public:
    // The key of what a stage failed for, with fault the kind of its failure.
    static QString KeyOf(TFault fault, TJobStage stage, const TEncodingParams& params);
    // Everything a recording with these settings needs.
    static QStringList KeysOf(const TEncodingParams& params);
    static QString OutputFolderKey();
    // The Slurm cluster: what every job needs while jobs run through srun.
    static QString ClusterKey();

    // Holds back what needs key; true when the reason is news for the log.
    bool WaitFor(const QString& key, const QString& reason);
    // Holds back what needs key as WaitFor does, but only for a short backoff from nowTick that
    // doubles with each failure in a row, rather than until the next rescan.
    bool WaitBriefly(const QString& key, const QString& reason, qint64 nowTick);
    // Lets what waited briefly be tried again once its backoff is over.
    void RetryDue(qint64 nowTick);
    // A job with these settings succeeded: everything it needed works again. Returns the reasons
    // the log had told of, for it to tell that they are over.
    QStringList Resume(const TEncodingParams& params);
    // Why a recording with these settings waits; empty when it may start.
    QString ReasonFor(const TEncodingParams& params) const;
    // The key a recording with these settings waits for; empty when it may start.
    QString KeyHolding(const TEncodingParams& params) const;
    // What the user can do about a wait for key, in a sentence.
    static QString AdviceFor(const QString& key);
    // Every reason anything waits for now.
    QStringList Reasons() const;
    // Lets everything be tried again. What none of needed (the settings of the queued
    // recordings) needs any more is forgotten, so that the log tells of it again should it
    // come back.
    void RetryAll(const QList<TEncodingParams>& needed);
    void Forget(const QString& key);

  private:
    QHash<QString, QString> FWaiting;
    QHash<QString, QString> FTold;
    QHash<QString, qint64> FRetryTick;   // when a brief wait ends
    QHash<QString, int> FFailuresInRow;  // brief waits since the key last worked
};
