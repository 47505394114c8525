// Publishing as a journal: each step of a publish is recorded in library.db as it is done, so that
// a Clipwagon killed in the middle finishes or undoes the publish at its next start, before its
// first scan. Nothing is lost: an output that got its name gets its row, its track and its
// recording's deletion; a partial file that never got its name goes, and its recording is
// transcoded again.

#include <QFile>
#include <QFileInfo>

#include "engine/engine.h"
#include "publish/publish_file.h"
#include "publish/publish_journal.h"
#include "publish/publish_record.h"

TPublishJournal* TEngine::Journal() {
    TPublishRecord* record = PublishRecord();
    return record ? &record->Journal() : nullptr;
}

void TEngine::BeginPublish(const TTranscodeJob& job, const TRecordingStamp& checked) {
    TPublishJournal* journal = Journal();
    if (!journal) {
        return;
    }
    TPublishIntent intent;
    intent.Recording = job.Recording;
    intent.PartialPath = job.PartialFileName;
    intent.Output = checked;
    intent.Show = job.Video()->ShowName;
    intent.Episode = job.Video()->EpisodeName;
    intent.DeleteRecording = job.Video()->Params.DeleteSourceAfterXcode;
    try {
        journal->Begin(intent);
    } catch (const std::exception& error) {
        Log("Could not record the publishing of " + job.PartialFileName + ": " +
            QString::fromUtf8(error.what()));
    }
}

// Each change to an open publish of this run: the journal keeps going when one write fails, as
// the publish itself does.
void TEngine::NotePublish(const QString& recordingPath,
                          const std::function<void(TPublishJournal&, qint64)>& change) {
    TPublishJournal* journal = Journal();
    const qint64 id = journal ? journal->OpenFor(recordingPath) : 0;
    if (id == 0) {
        return;
    }
    try {
        change(*journal, id);
    } catch (const std::exception& error) {
        Log("Could not record a step of publishing " + recordingPath + ": " +
            QString::fromUtf8(error.what()));
    }
}

void TEngine::NotePublishTarget(const QString& recordingPath, const QString& target) {
    NotePublish(recordingPath,
                [&](TPublishJournal& journal, qint64 id) { journal.SetOutput(id, target); });
}

void TEngine::NotePublishStep(const QString& recordingPath, TPublishStep step) {
    NotePublish(recordingPath,
                [&](TPublishJournal& journal, qint64 id) { journal.SetStep(id, step); });
}

void TEngine::EndPublish(const QString& recordingPath) {
    NotePublish(recordingPath, [](TPublishJournal& journal, qint64 id) { journal.End(id); });
}

void TEngine::RecordOutput(const QString& target, const TRecordingStamp& recording,
                           const QString& show, const QString& episode) {
    FPublished.NotePublished(recording.Path, recording);
    TPublishRecord* record = PublishRecord();
    if (!record) {
        return;
    }
    TPublishedOutput output;
    output.OutputPath = OutputKey(target);
    output.Recording = recording;
    output.Show = show;
    output.Episode = episode;
    // A publish finished at start may have got its row just before the kill.
    if (const TPublishedOutput* live = record->LiveRow(output.OutputPath);
        live && live->Recording.Path == recording.Path &&
        live->Recording.SameFileState(recording)) {
        return;
    }
    try {
        record->Add(output);
    } catch (const std::exception& failure) {
        Log("Could not record " + target + " as published: " + QString::fromUtf8(failure.what()));
    }
}

void TEngine::FinishInterruptedPublishing() {
    TPublishJournal* journal = Journal();
    if (!journal || FReadOnly) {
        return;
    }
    try {
        for (const TPublishIntent& intent : journal->Unfinished()) {
            FinishInterruptedPublish(*journal, intent);
        }
    } catch (const std::exception& error) {
        Log("Could not finish the publishing an earlier run left: " +
            QString::fromUtf8(error.what()));
    }
    // What the journal can not tell: a track that could not be added when it was published (the
    // media library could not be opened), or a journal write that failed. A recording is deleted
    // only where the journal says its source asked for it at the time: a source switched to
    // deleting later never takes recordings published before.
    AddMissingTracks(*PublishRecord());
}

void TEngine::AddMissingTracks(const TPublishRecord& record) {
    if (!FOptions.AddToMediaLibrary) {
        return;
    }
    try {
        std::unique_ptr<ILibraryPlaylist> playlist = OpenMediaLibrary()->LibraryPlaylist();
        for (const QString& path : record.LiveOutputs()) {
            if (QFileInfo(path).isFile() && !playlist->FileTrack(path)) {
                AddOutputToMediaLibrary(path);
            }
        }
    } catch (const std::exception&) {
        Log("Could not look for published videos missing from the media library");
    }
}

void TEngine::FinishInterruptedPublish(TPublishJournal& journal, const TPublishIntent& intent) {
    if (intent.Step == TPublishStep::Renaming) {
        if (QFileInfo::exists(intent.PartialPath)) {
            // The rename never happened: the recording is transcoded again.
            QFile::remove(intent.PartialPath);
            journal.End(intent.Id);
            Log(intent.Recording.Path +
                " was not yet published when Clipwagon ended; it is transcoded again");
            return;
        }
        if (intent.OutputPath.isEmpty() ||
            !RecordingStampOf(intent.OutputPath).SameFileState(intent.Output)) {
            journal.End(intent.Id);  // not the file this publish made: not ours to claim
            return;
        }
        RecordOutput(intent.OutputPath, intent.Recording, intent.Show, intent.Episode);
        journal.SetStep(intent.Id, TPublishStep::Renamed);
    }
    if (intent.Step != TPublishStep::Tracked) {
        AddOutputToMediaLibrary(intent.OutputPath);
        journal.SetStep(intent.Id, TPublishStep::Tracked);
    }
    // A recording that changed since it was queued is not the one published.
    if (intent.DeleteRecording &&
        RecordingStampOf(intent.Recording.Path).SameFileState(intent.Recording)) {
        QFile::remove(intent.Recording.Path);
    }
    journal.End(intent.Id);
    Log("The publishing of " + intent.OutputPath + " was finished after Clipwagon ended");
}

// The output carries its tags already (written before it was published): the library reads them.
void TEngine::AddOutputToMediaLibrary(const QString& path) {
    if (!FOptions.AddToMediaLibrary || !QFileInfo(path).isFile()) {
        return;
    }
    try {
        OpenMediaLibrary()->LibraryPlaylist()->AddFile(path);
        Log(path + " added to the media library successfully");
    } catch (const std::exception&) {
        Log("Could not add " + path + " to the media library");
    }
}
