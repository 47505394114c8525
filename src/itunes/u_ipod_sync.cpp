// The iPod copy: makes an iPod's videos match the media library. Runs in the child process
// "clipwagon --sync-ipod", so the window never waits for the copy.

#include <QFile>
#include <QSet>
#include <map>

#include "itunes/u_ipod_database.h"
#include "itunes/u_media_library_store.h"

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
        throw EiTunesError(("There is no media library in " + dataFolder).toUtf8().toStdString());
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
        TIPodTrack fields = DeviceTrackFor(track);
        QByteArray cover;
        try {
            fields.LengthMs = Mp4Tags::LengthMs(track.Path);
            cover = withArtwork ? Mp4Tags::FirstCover(track.Path) : QByteArray();
        } catch (const EiTunesError&) {
            // Tags TagLib cannot read cost the track its length and artwork, not its copy.
        }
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
        AddMissingTracks(ipod, library, outcome);
        if (!outcome.Lines.isEmpty()) {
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
