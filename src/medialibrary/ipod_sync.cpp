// The iPod copy: makes an iPod's videos match the media library. Runs in the child process
// "clipwagon --sync-ipod", so the window never waits for the copy.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <map>

#include "jobs/stream_probe.h"
#include "medialibrary/ipod_database.h"
#include "medialibrary/media_library_store.h"

namespace {

// Marks the tracks this program put on an iPod; their keywords hold the library file's path.
// Tracks without the mark belong to someone else and are never touched.
const QString OurFileType = QStringLiteral("MPEG-4 video file (Clipwagon)");

unsigned MediaTypeOf(int videoKind) {
    switch (videoKind) {
        case vkMusicVideo:
            return imMusicVideo;
        case vkTVShow:
            return imTVShow;
        default:
            return imMovie;  // movies and videos of no particular kind
    }
}

QString Label(const QString& show, const QString& artist, const QString& title) {
    const QString owner = show.isEmpty() ? artist : show;
    return owner.isEmpty() ? title : owner + " - " + title;
}

bool IsOurs(const TIPodTrack& track) {
    return track.FileType == OurFileType && !track.Keywords.isEmpty();
}

TIPodTrack DeviceTrackFor(const TLibraryTrack& track) {
    TIPodTrack fields;
    const QFileInfo file(track.Path);
    fields.SourceModified = file.lastModified().toSecsSinceEpoch();
    fields.SourceSize = file.size();
    fields.Title = track.Name;
    fields.Artist = track.Artist;
    fields.Genre = track.Genre;
    fields.Composer = track.Composer;
    fields.Description = track.Description;
    fields.TVShow = track.Show;
    fields.TVEpisode = track.EpisodeID;
    // Device menus group TV episodes by album, as iTunes fills it.
    fields.Album = track.VideoKind == vkTVShow ? track.Show : QString();
    fields.SeasonNumber = track.SeasonNumber;
    fields.EpisodeNumber = track.EpisodeNumber;
    fields.Year = track.Year;
    fields.MediaType = MediaTypeOf(track.VideoKind);
    fields.RememberPosition = track.RememberBookmark;
    fields.FileType = OurFileType;
    fields.Keywords = track.Path;
    return fields;
}

// Reads the library without creating one: a wrong data folder must not look like an empty
// library, which would take every video of ours off the iPod.
std::vector<TLibraryTrack> ReadLibrary(const QString& dataFolder) {
    if (!QFile::exists(LibraryDatabaseFile(dataFolder))) {
        throw EMediaLibraryError(("There is no media library in " + dataFolder).toUtf8().toStdString());
    }
    return TLibraryDatabase(dataFolder).AllTracks();
}

void RemoveGoneTracks(TIPodDatabase& ipod, const QSet<QString>& libraryPaths,
                      TIPodSyncOutcome& outcome) {
    for (const TIPodTrack& track : ipod.Tracks()) {
        if (IsOurs(track) && !libraryPaths.contains(track.Keywords)) {
            ipod.RemoveTrack(track.Id);
            outcome.Lines << "Removed: " + Label(track.TVShow, track.Artist, track.Title);
        }
    }
}

bool SameTags(const TIPodTrack& a, const TIPodTrack& b) {
    return a.Title == b.Title && a.Artist == b.Artist && a.Album == b.Album && a.Genre == b.Genre &&
           a.Composer == b.Composer && a.Description == b.Description && a.TVShow == b.TVShow &&
           a.TVEpisode == b.TVEpisode && a.SeasonNumber == b.SeasonNumber &&
           a.EpisodeNumber == b.EpisodeNumber && a.Year == b.Year && a.MediaType == b.MediaType &&
           a.RememberPosition == b.RememberPosition;
}

// The library file differs from the one the device's copy was made from. A copy an older
// Clipwagon made recorded no time, and its size only if libgpod filled it in.
bool FileChanged(const TIPodTrack& onDevice, const TIPodTrack& wanted) {
    if (onDevice.SourceModified == 0) {
        return onDevice.SourceSize != 0 && onDevice.SourceSize != wanted.SourceSize;
    }
    return onDevice.SourceModified != wanted.SourceModified ||
           onDevice.SourceSize != wanted.SourceSize;
}

// The length and cover of a file about to be copied; tags TagLib cannot read cost the track its
// length and artwork, not its copy.
QByteArray ReadLengthAndCover(const QString& path, bool withArtwork, TIPodTrack& fields) {
    try {
        fields.LengthMs = Mp4Tags::LengthMs(path);
        return withArtwork ? Mp4Tags::FirstCover(path) : QByteArray();
    } catch (const EMediaLibraryError&) {
        return {};
    }
}

// Our tracks whose library file was replaced or retagged (a re-add with new tags or artwork) are
// copied again; those whose tags alone changed get the new tags. Returns whether the database
// changed, which also happens when an older copy gets its file's time recorded.
bool UpdateChangedTracks(TIPodDatabase& ipod, const std::vector<TLibraryTrack>& library,
                         TIPodSyncOutcome& outcome) {
    std::map<QString, const TLibraryTrack*> byPath;
    for (const TLibraryTrack& track : library) {
        byPath[track.Path] = &track;
    }
    const bool withArtwork = ipod.SupportsArtwork();
    bool changed = false;
    for (const TIPodTrack& onDevice : ipod.Tracks()) {
        const auto it = byPath.find(onDevice.Keywords);
        if (!IsOurs(onDevice) || it == byPath.end() || !QFileInfo(it->first).isFile()) {
            continue;
        }
        const TLibraryTrack& track = *it->second;
        TIPodTrack wanted = DeviceTrackFor(track);
        wanted.LengthMs = onDevice.LengthMs;
        const QString label = "Updated: " + Label(track.Show, track.Artist, track.Name);
        if (FileChanged(onDevice, wanted)) {
            const QByteArray cover = ReadLengthAndCover(track.Path, withArtwork, wanted);
            ipod.UpdateTrack(onDevice.Id, wanted, track.Path, cover);
            outcome.Lines << label;
        } else if (!SameTags(onDevice, wanted) || onDevice.SourceModified == 0) {
            ipod.UpdateTrack(onDevice.Id, wanted);
            if (!SameTags(onDevice, wanted)) {
                outcome.Lines << label;
            }
        } else {
            continue;
        }
        changed = true;
    }
    return changed;
}

void AddMissingTracks(TIPodDatabase& ipod, const std::vector<TLibraryTrack>& library,
                      TIPodSyncOutcome& outcome) {
    QSet<QString> onDevice;
    for (const TIPodTrack& track : ipod.Tracks()) {
        if (IsOurs(track)) {
            onDevice.insert(track.Keywords);
        }
    }
    const bool withArtwork = ipod.SupportsArtwork();
    for (const TLibraryTrack& track : library) {
        if (onDevice.contains(track.Path)) {
            continue;
        }
        if (!QFile::exists(track.Path)) {
            outcome.Warnings << "Skipped, the file is missing: " + track.Path;
            continue;
        }
        // A video made for a phone or a TV app stays in the library and its feed, but an iPod
        // cannot play it. One that cannot be probed is copied, as before.
        TStreamProbe probe;
        QString why;
        if (ProbeStreams(track.Path, &probe, &why) && !(why = WhyIPodCannotPlay(probe)).isEmpty()) {
            outcome.Warnings << "Skipped, made for another player (" + why +
                                    "): " + Label(track.Show, track.Artist, track.Name);
            continue;
        }
        TIPodTrack fields = DeviceTrackFor(track);
        const QByteArray cover = ReadLengthAndCover(track.Path, withArtwork, fields);
        ipod.AddTrack(fields, track.Path, cover);
        outcome.Lines << "Added: " + Label(track.Show, track.Artist, track.Name);
    }
}

}  // namespace

TIPodSyncOutcome SyncIPod(const QString& mountPoint, const QString& dataFolder) {
    const std::vector<TLibraryTrack> library = ReadLibrary(dataFolder);
    QSet<QString> libraryPaths;
    for (const TLibraryTrack& track : library) {
        libraryPaths.insert(track.Path);
    }

    TIPodDatabase ipod(mountPoint);
    TIPodSyncOutcome outcome;
    try {
        RemoveGoneTracks(ipod, libraryPaths, outcome);
        const bool updated = UpdateChangedTracks(ipod, library, outcome);
        AddMissingTracks(ipod, library, outcome);
        if (updated || !outcome.Lines.isEmpty()) {
            for (const QString& file : ipod.Write()) {
                outcome.Warnings << "Could not delete " + file + " from the iPod";
            }
        }
    } catch (...) {
        ipod.DiscardCopies();
        throw;
    }
    return outcome;
}
