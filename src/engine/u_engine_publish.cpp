// What Clipwagon published: the publish record decides which files of the output folder are
// Clipwagon's own episodes. Everything else there is the user's: listed, never counted, trimmed,
// deleted or put into a feed.

#include <QDir>
#include <QFileInfo>

#include "engine/iPodVideo.h"
#include "itunes/u_media_library_store.h"
#include "itunes/u_publish_record.h"

namespace {

QString Videos(int count) {
    return QString::number(count) + (count == 1 ? " video" : " videos");
}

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

QString TiPodVideoTranscodingManager::OutputKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

TPublishRecord* TiPodVideoTranscodingManager::PublishRecord() {
    if (FPublishRecord) {
        return FPublishRecord.get();
    }
    TLibraryRepair repair;
    try {
        FPublishRecord = std::make_unique<TPublishRecord>(OpenCheckedLibrary(FDataFolder, &repair));
    } catch (const std::exception& error) {
        if (!FPublishRecordFailed) {
            FPublishRecordFailed = true;
            Log("The media library database in " + FDataFolder + " can not be opened (" +
                QString::fromUtf8(error.what()) +
                "); no video in the output folder is managed until it can");
        }
        return nullptr;
    }
    FPublishRecordFailed = false;
    if (!repair.DamagedFile.isEmpty()) {
        const QString text = "The media library database was damaged (" + repair.Problem +
                             "). It was renamed to " + repair.DamagedFile +
                             " and a new one was made; the videos in the output folder are "
                             "added to it again.";
        Log(text);
        ShowMessage(text);
        FRefillLibrary = true;
    }
    return FPublishRecord.get();
}

void TiPodVideoTranscodingManager::ScanLibrary() {
    FiPodVideos->Scan();
    TPublishRecord* record = PublishRecord();
    if (!record) {
        return;
    }
    RecogniseEarlierOutputs();
    for (const auto& video : FiPodVideos->Videos) {
        const TPublishedOutput* row = record->LiveRow(OutputKey(video->FileName));
        video->Published = row != nullptr;
        // The names the output was made with: a name read back from the file ("Mr. Bean-..."
        // reads back as the show "Mr") would count the episode under another show.
        if (row && !(row->Show.isEmpty() && row->Episode.isEmpty())) {
            video->ShowName = row->Show;
            video->EpisodeName = row->Episode;
        }
    }
    if (FRefillLibrary) {
        FRefillLibrary = false;
        RefillLibrary();
    }
}

// Runs once per output folder: the outputs an earlier Clipwagon made before it kept a record are
// told by their type marker and its tags, and recorded from then on like any other.
void TiPodVideoTranscodingManager::RecogniseEarlierOutputs() {
    TPublishRecord* record = PublishRecord();
    const QString folder = OutputKey(FiPodVideos->Path);
    if (!record || FiPodVideos->Path.isEmpty() || !QFileInfo(folder).isDir() ||
        record->FolderRecognised(folder)) {
        return;
    }
    try {
        int recognised = 0;
        for (const auto& video : FiPodVideos->Videos) {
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
            Log(Videos(recognised) + " made by an earlier Clipwagon found in " + FiPodVideos->Path);
        }
    } catch (const std::exception& error) {
        Log("Could not record the videos of " + FiPodVideos->Path + ": " +
            QString::fromUtf8(error.what()));
    }
}

// The outputs go back into the new library with the tags they carry.
void TiPodVideoTranscodingManager::RefillLibrary() {
    TPublishRecord* record = PublishRecord();
    if (!record || !FAddVideosToiTunes) {
        return;
    }
    int added = 0;
    try {
        std::unique_ptr<IiTunes> app = CreateiTunes();
        std::unique_ptr<IITLibraryPlaylist> playlist = app->LibraryPlaylist();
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
