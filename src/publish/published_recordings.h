#pragma once
// What Clipwagon published, as far as queueing a recording again is concerned: the publish record
// in library.db, opened with an integrity check on first use, and the recordings published in
// this run, which count even when the record could not be written.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "publish/publish_record.h"

class TVideo;

class TPublishedRecordings {
  public:
    TPublishedRecordings();
    ~TPublishedRecordings();

    // Where what is to be told goes: a line for the log, a message for the user.
    std::function<void(const QString&)> OnLog;
    std::function<void(const QString&)> OnTell;

    // The record in dataFolder's library.db; none while the database can not be opened (said
    // once until it can), and then no file counts as Clipwagon's own. A damaged database is set
    // aside and a new one made; TakeRefill then says once that the outputs are to be added again.
    TPublishRecord* Record(const QString& dataFolder);
    bool TakeRefill();

    // Whether recording was made into an output already: the record has it with the size and
    // last-write time it has now, or this run published it so. Published and changed since (a
    // recorder appended to it) is not done: it is made again.
    bool IsDone(const TVideo& recording, const QString& dataFolder);
    // Whether the record knows an output made from an earlier state of the recording.
    bool ChangedSincePublished(const TVideo& recording, const QString& dataFolder);
    // This run published recordingPath as it was at stamp.
    void NotePublished(const QString& recordingPath, const TRecordingStamp& stamp);

  private:
    std::unique_ptr<TPublishRecord> FRecord;
    bool FFailed = false;  // told once while the database can not be opened
    bool FRefill = false;
    QHash<QString, TRecordingStamp> FThisRun;
};
