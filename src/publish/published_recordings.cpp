/*
 * Decides whether a recording has already been published by combining the publish record, opened
 * on first use, with the stamps noted during this run. Record keeps the opened record. When
 * opening fails, it logs once and tries again on the next call. When a database is repaired, it
 * sets a flag that TakeRefill reports once. IsDone and ChangedSincePublished compare the
 * recording's current size and last-write time with both sources.
 */
#include "publish/published_recordings.h"

#include "medialibrary/media_library_store.h"
#include "recordings/video.h"

TPublishedRecordings::TPublishedRecordings() = default;

TPublishedRecordings::~TPublishedRecordings() = default;

// Once a record is open, it is returned whatever dataFolder is passed. While opening fails, every
// call tries again.
TPublishRecord* TPublishedRecordings::Record(const QString& dataFolder) {
    if (FRecord) {
        return FRecord.get();
    }
    TLibraryRepair repair;
    try {
        FRecord = std::make_unique<TPublishRecord>(OpenCheckedLibrary(dataFolder, &repair));
    } catch (const std::exception& error) {
        // FFailed limits the log to one line for each stretch of failures. A successful open
        // resets it.
        if (!FFailed && OnLog) {
            OnLog("The media library database in " + dataFolder + " can not be opened (" +
                  QString::fromUtf8(error.what()) +
                  "); no video in the output folder is managed until it can");
        }
        FFailed = true;
        return nullptr;
    }
    FFailed = false;
    if (!repair.DamagedFile.isEmpty()) {
        const QString text = "The media library database was damaged (" + repair.Problem +
                             "). It was renamed to " + repair.DamagedFile +
                             " and a new one was made; the videos in the output folder are "
                             "added to it again.";
        if (OnLog) {
            OnLog(text);
        }
        if (OnTell) {
            OnTell(text);
        }
        // The flag is set only when a damaged file was set aside.
        FRefill = true;
    }
    return FRecord.get();
}

bool TPublishedRecordings::TakeRefill() {
    return std::exchange(FRefill, false);
}

// FThisRun counts even when Record returns null. The file is stat'ed only when one of the two
// sources knows the path.
bool TPublishedRecordings::IsDone(const TVideo& recording, const QString& dataFolder) {
    const auto published = FThisRun.constFind(recording.FileName);
    TPublishRecord* record = Record(dataFolder);
    const bool known =
        (record && record->KnowsRecording(recording.FileName)) || published != FThisRun.constEnd();
    if (!known) {
        return false;
    }
    const TRecordingStamp now = RecordingStampOf(recording.FileName);
    return (record && record->IsDone(now)) ||
           (published != FThisRun.constEnd() && published->SameFileState(now));
}

bool TPublishedRecordings::ChangedSincePublished(const TVideo& recording,
                                                 const QString& dataFolder) {
    TPublishRecord* record = Record(dataFolder);
    // True only when the record knows the path and neither source matches the recording's current
    // stamp.
    return record && record->KnowsRecording(recording.FileName) && !IsDone(recording, dataFolder);
}

void TPublishedRecordings::NotePublished(const QString& recordingPath,
                                         const TRecordingStamp& stamp) {
    FThisRun.insert(recordingPath, stamp);
}
