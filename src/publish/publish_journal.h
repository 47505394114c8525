#pragma once
// The publish journal: each publish under way, written to library.db before its first step that
// a kill could leave half-done, so that the next start finishes it or undoes it.
//
// A publish goes through its steps in this order, and the journal's row says the last one done:
// the intent (the checked partial file, its size and last-write time, the name it is to get);
// the rename into the output folder; the publish record's row; the media library's track; and
// last the recording's deletion, after which the row goes. The rename keeps the file's size and
// last-write time, so a file under the intended name with both is the one that was published.

#include <QHash>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

#include "publish/publish_record.h"

class TLibraryDatabase;

enum class TPublishStep {
    Renaming = 1,  // the intent is recorded; the partial file may or may not have its name yet
    Renamed,       // the output has its name and its row in the publish record
    Tracked,       // the output is in the media library
};

struct TPublishIntent {
    qint64 Id = 0;
    TPublishStep Step = TPublishStep::Renaming;
    TRecordingStamp Recording;
    QString PartialPath;
    QString OutputPath;      // the name the partial file gets (absolute), set before each rename
    TRecordingStamp Output;  // the partial file's size and last-write time, checked and synced
    QString Show;
    QString Episode;
    bool DeleteRecording = false;
};

class TPublishJournal {
  public:
    explicit TPublishJournal(std::shared_ptr<TLibraryDatabase> database);

    // Records the intent and returns it with its id. Each call throws EMediaLibraryError when
    // the database refuses.
    TPublishIntent Begin(TPublishIntent intent);
    // The name the next rename tries.
    void SetOutput(qint64 id, const QString& outputPath);
    void SetStep(qint64 id, TPublishStep step);
    // The publish is complete: the row goes.
    void End(qint64 id);
    // The open publish of the recording at path, or 0.
    qint64 OpenFor(const QString& recordingPath) const { return FOpen.value(recordingPath); }
    // The publishes a run that ended before finishing them left.
    std::vector<TPublishIntent> Unfinished() const;

  private:
    // Runs sql with values bound; returns the id of the row it inserted, if any.
    qint64 Exec(const QString& sql, const QVariantList& values) const;

    std::shared_ptr<TLibraryDatabase> FDatabase;
    QHash<QString, qint64> FOpen;  // recording path -> its open publish of this run
};

// The tests kill the program at a chosen step of a publish (CLIPWAGON_TEST_KILL_AT: "intent",
// "renamed", "recorded", "tracked", "deleted") to see that the next start finishes it.
void PublishTestHook(const char* step);
