// What Clipwagon published: the publish record decides which files of the output folder are
// Clipwagon's own episodes. Everything else there is the user's: listed, never counted, trimmed,
// deleted or put into a feed.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "medialibrary/media_library_store.h"
#include "publish/publish_file.h"
#include "publish/publish_journal.h"
#include "publish/publish_record.h"
#include "publish/published_recordings.h"

namespace {

QString Videos(int count) {
    return QString::number(count) + (count == 1 ? " video" : " videos");
}

QString SecondsText(double seconds) {
    return QString::number(seconds, 'f', 1) + " s";
}

// A file the encoder got wrong is the recording's fault; a disk that is full or a folder that
// can not be written is the output folder's, which pauses the queue until the next rescan.
TJobOutcome NotPublished(const QString& reason, TFault fault) {
    return {TJobEnd::Failed, reason, fault};
}

// A name is looked for this many times before publishing gives up on the folder.
constexpr int MaxNameAttempts = 1000;

bool HasTypeMarker(const QString& fileName) {
    for (const QString& tag : VideoTypeTags) {
        if (fileName.contains(tag)) {
            return true;
        }
    }
    return false;
}

// An output of an earlier Clipwagon carries the composer tag the media library gave it, or has a
// track in the library.
bool CarriesClipwagonTags(TLibraryDatabase& database, const QString& path) {
    try {
        if (database.FindByPath(path)) {
            return true;
        }
        TLibraryTrack track;
        track.Path = path;
        Mp4Tags::ReadInto(track);
        return track.Composer == QLatin1String("Clipwagon");
    } catch (const std::exception&) {
        return false;  // not an MP4 TagLib can read: not one of ours
    }
}

}  // namespace

QString TEngine::OutputKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

TPublishRecord* TEngine::PublishRecord() {
    return FPublished.Record(FFolders.Data);
}

void TEngine::ScanLibrary() {
    FOutputLibrary->Scan();
    MarkPublishedOutputs();
}

void TEngine::MarkPublishedOutputs() {
    TPublishRecord* record = PublishRecord();
    if (!record) {
        return;
    }
    RecogniseEarlierOutputs();
    for (const auto& video : FOutputLibrary->Videos) {
        MarkPublished(*record, *video);
    }
    if (FPublished.TakeRefill()) {
        RefillLibrary();
    }
}

void TEngine::MarkPublished(TPublishRecord& record, TVideo& video) {
    const TPublishedOutput* row = record.LiveRow(OutputKey(video.FileName));
    video.Published = row != nullptr;
    // The names the output was made with: a name read back from the file ("Mr. Bean-..."
    // reads back as the show "Mr") would count the episode under another show.
    if (row && !(row->Show.isEmpty() && row->Episode.isEmpty())) {
        video.ShowName = row->Show;
        video.EpisodeName = row->Episode;
    }
}

void TEngine::AddPublishedOutput(const QString& path) {
    FOutputLibrary->RescanFile(path);
    TPublishRecord* record = PublishRecord();
    if (!record) {
        return;
    }
    for (const auto& video : FOutputLibrary->Videos) {
        if (video->FileName == path) {
            MarkPublished(*record, *video);
        }
    }
}

// Runs once per output folder: the outputs an earlier Clipwagon made before it kept a record are
// told by their type marker and its tags, and recorded from then on like any other.
void TEngine::RecogniseEarlierOutputs() {
    TPublishRecord* record = PublishRecord();
    const QString folder = OutputKey(FOutputLibrary->Path);
    if (!record || FOutputLibrary->Path.isEmpty() || !QFileInfo(folder).isDir() ||
        record->FolderRecognised(folder)) {
        return;
    }
    try {
        int recognised = 0;
        for (const auto& video : FOutputLibrary->Videos) {
            const QString key = OutputKey(video->FileName);
            if (record->IsLive(key) || !HasTypeMarker(video->GetBaseFileName()) ||
                !CarriesClipwagonTags(record->Database(), key)) {
                continue;
            }
            TPublishedOutput output;
            output.OutputPath = key;
            output.Show = video->ShowName;
            output.Episode = video->EpisodeName;
            record->Add(output);
            ++recognised;
        }
        record->SetFolderRecognised(folder);
        if (recognised > 0) {
            Log(Videos(recognised) + " made by an earlier Clipwagon found in " +
                FOutputLibrary->Path);
        }
    } catch (const std::exception& error) {
        Log("Could not record the videos of " + FOutputLibrary->Path + ": " +
            QString::fromUtf8(error.what()));
    }
}

// The outputs go back into the new library with the tags they carry.
void TEngine::RefillLibrary() {
    TPublishRecord* record = PublishRecord();
    if (!record || !FOptions.AddToMediaLibrary) {
        return;
    }
    int added = 0;
    try {
        std::unique_ptr<IMediaLibrary> app = OpenMediaLibrary();
        std::unique_ptr<ILibraryPlaylist> playlist = app->LibraryPlaylist();
        for (const QString& path : record->LiveOutputs()) {
            if (!QFileInfo(path).isFile()) {
                continue;
            }
            try {
                if (playlist->AddFile(path)) {
                    ++added;
                }
            } catch (const std::exception&) {
                // one unreadable file does not keep the others out
            }
        }
    } catch (const std::exception&) {
        Log("The media library could not be started to add the videos again");
        return;
    }
    Log(Videos(added) + " added to the new media library");
}

bool TEngine::IsRecordingDone(const TVideo& video) {
    return FPublished.IsDone(video, FFolders.Data);
}

bool TEngine::RecordingChangedSincePublished(const TVideo& video) {
    return FPublished.ChangedSincePublished(video, FFolders.Data);
}

TJobOutcome TEngine::PublishOutput(TTranscodeJob& job) {
    const TVideo& video = *job.Video();
    const QString partial = job.PartialFileName;

    // Nothing is written into what the encoder left unless it is a whole MP4.
    if (const TMp4Check check = CheckMp4(partial); !check.Complete) {
        return NotPublished("the encoder's output is not a complete MP4 file: " + check.Problem,
                            TFault::Recording);
    }
    // The tags go into the file while it is still partial: a save that fails (a full disk)
    // then breaks nothing that is published.
    if (FOptions.AddToMediaLibrary) {
        try {
            TagOutputFile(partial, video);
        } catch (const std::exception& error) {
            return NotPublished(
                "the tags could not be written into the video: " + QString::fromUtf8(error.what()),
                TFault::OutputFolder);
        }
    }
    QString error;
    if (!SyncToDisk(partial, &error)) {
        return NotPublished("the video could not be written to the disk: " + error,
                            TFault::OutputFolder);
    }
    // Read back as it will be published.
    const TMp4Check check = CheckMp4(partial);
    if (!check.Complete) {
        return NotPublished("the tagged video is not a complete MP4 file: " + check.Problem,
                            TFault::OutputFolder);
    }
    if (!DurationMatches(check.Seconds, job.ExpectedSeconds)) {
        return NotPublished("the video plays " + SecondsText(check.Seconds) +
                                " of the recording's " + SecondsText(job.ExpectedSeconds),
                            TFault::Recording);
    }
    const TRecordingStamp checked = RecordingStampOf(partial);

    // The intent goes into the journal before the rename, so that a kill at any moment from
    // here on leaves what the next start needs to finish or undo the publish.
    BeginPublish(job, checked);
    PublishTestHook("intent");
    const QString target = MoveOutputIntoPlace(job, &error);
    if (target.isEmpty()) {
        EndPublish(video.FileName);
        return NotPublished("the video could not be moved into the output folder: " + error,
                            TFault::OutputFolder);
    }
    PublishTestHook("renamed");
    job.OutputFileName = target;
    if (QFileInfo(target).size() != checked.Size) {
        // Not ours to remove any more: another program changed it in the moment since.
        EndPublish(video.FileName);
        return NotPublished(target + " changed while it was published", TFault::OutputFolder);
    }
    RecordOutput(target, job.Recording, video.ShowName, video.EpisodeName);
    NotePublishStep(video.FileName, TPublishStep::Renamed);
    PublishTestHook("recorded");
    return {TJobEnd::Succeeded, QString(), TFault::None};
}

QString TEngine::MoveOutputIntoPlace(TTranscodeJob& job, QString* error) {
    const QString partial = job.PartialFileName;
    // A recording that changed after it was published replaces its own earlier output, and
    // nothing else.
    if (TPublishRecord* record = PublishRecord()) {
        if (const std::optional<TPublishedOutput> earlier =
                record->LiveOutputOf(job.Video()->FileName);
            earlier && QFileInfo(earlier->OutputPath).isFile()) {
            NotePublishTarget(job.Video()->FileName, earlier->OutputPath);
            if (std::rename(QFile::encodeName(partial).constData(),
                            QFile::encodeName(earlier->OutputPath).constData()) != 0) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return QString();
            }
            Log(job.Video()->GetDisplayName() + " changed since it was transcoded; " +
                earlier->OutputPath + " is replaced");
            return earlier->OutputPath;
        }
    }
    const QString wanted = job.OutputFileName;
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString target = FreeFileName(wanted);
        NotePublishTarget(job.Video()->FileName, OutputKey(target));
        bool taken = false;
        if (RenameWithoutReplacing(partial, target, &taken, error)) {
            if (target != wanted) {
                Log(QFileInfo(wanted).fileName() + " exists already; the new video is named " +
                    QFileInfo(target).fileName());
            }
            return target;
        }
        if (!taken) {
            return QString();
        }
    }
    *error = "no free name for " + wanted;
    return QString();
}
