// An iPod's database through libgpod. glib's strings and lists stay in this file.

#include "medialibrary/ipod_database.h"

#include <gpod/itdb.h>

#include <QFile>
#include <ctime>

namespace {

// Takes ownership of error and frees it after copying its message; being noreturn, a call to Fail
// ends the caller's path by throwing.
[[noreturn]] void Fail(const QString& text, GError* error = nullptr) {
    QString message = text;
    if (error) {
        message += QString(": ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    throw EMediaLibraryError(message.toUtf8().toStdString());
}

QString FromGString(const gchar* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// Replaces a libgpod string field; an empty text leaves the field unset.
void SetGString(gchar*& field, const QString& value) {
    // The previous string is freed before the pointer is replaced, so a field is never leaked or
    // left shared.
    g_free(field);
    field = value.isEmpty() ? nullptr : g_strdup(value.toUtf8().constData());
}

// The track's file on the device, or the empty string when libgpod finds none.
QString DeviceFileOf(Itdb_Track* track) {
    // libgpod returns a newly allocated path here, which is freed once it has been converted to a
    // QString.
    gchar* file = itdb_filename_on_ipod(track);
    const QString path = file ? QFile::decodeName(file) : QString();
    g_free(file);
    return path;
}

// Copies every field the sync compares. SourceModified and SourceSize come back from time_modified
// and size, which StampSource uses to hold the library file's stamp.
TIPodTrack FromItdb(Itdb_Track* track) {
    TIPodTrack result;
    result.Title = FromGString(track->title);
    result.Artist = FromGString(track->artist);
    result.Album = FromGString(track->album);
    result.Genre = FromGString(track->genre);
    result.Composer = FromGString(track->composer);
    result.Description = FromGString(track->description);
    result.TVShow = FromGString(track->tvshow);
    result.TVEpisode = FromGString(track->tvepisode);
    result.FileType = FromGString(track->filetype);
    result.Keywords = FromGString(track->keywords);
    result.SeasonNumber = static_cast<int>(track->season_nr);
    result.EpisodeNumber = static_cast<int>(track->episode_nr);
    result.Year = track->year;
    result.MediaType = track->mediatype;
    result.RememberPosition = track->remember_playback_position != 0;
    result.LengthMs = track->tracklen;
    result.SourceModified = track->time_modified;
    result.SourceSize = track->size;
    result.Id = track->dbid;
    result.DeviceFile = DeviceFileOf(track);
    result.HasArtwork = itdb_track_has_thumbnails(track);
    return result;
}

// Which library file the copy was made from; set again after a copy, whatever libgpod put there.
void StampSource(Itdb_Track* track, const TIPodTrack& fields) {
    // Reuses the track's time_modified and size to record the library file's time and size, so a
    // later sync can tell whether that file changed.
    track->time_modified = static_cast<time_t>(fields.SourceModified);
    track->size = static_cast<guint32>(fields.SourceSize);
}

void FillItdb(Itdb_Track* track, const TIPodTrack& fields) {
    SetGString(track->title, fields.Title);
    SetGString(track->artist, fields.Artist);
    SetGString(track->album, fields.Album);
    SetGString(track->genre, fields.Genre);
    SetGString(track->composer, fields.Composer);
    SetGString(track->description, fields.Description);
    SetGString(track->tvshow, fields.TVShow);
    SetGString(track->tvepisode, fields.TVEpisode);
    SetGString(track->filetype, fields.FileType);
    SetGString(track->keywords, fields.Keywords);
    track->season_nr = static_cast<guint32>(fields.SeasonNumber);
    track->episode_nr = static_cast<guint32>(fields.EpisodeNumber);
    track->year = fields.Year;
    track->mediatype = fields.MediaType;
    // Any value with the audio bit gives 0 and every other value gives 1, for example imTVShow
    // (0x40) gives 1.
    track->movie_flag = (fields.MediaType & imAudio) ? 0 : 1;
    track->remember_playback_position = fields.RememberPosition ? 1 : 0;
    track->tracklen = fields.LengthMs;
    StampSource(track, fields);
}

// A linear search over all tracks by dbid; returns null when no track matches.
Itdb_Track* FindTrack(Itdb_iTunesDB* itdb, quint64 id) {
    for (GList* item = itdb->tracks; item; item = item->next) {
        auto* track = static_cast<Itdb_Track*>(item->data);
        if (track->dbid == id) {
            return track;
        }
    }
    return nullptr;
}

// A picture libgpod cannot use costs the track its artwork, not its place on the iPod.
void SetCover(Itdb_Track* track, const QByteArray& cover) {
    // An empty cover leaves the track's current thumbnails as they are.
    if (!cover.isEmpty()) {
        itdb_track_set_thumbnails_from_data(
            track, reinterpret_cast<const guchar*>(cover.constData()), cover.size());
    }
}

// Every playlist drops the track before itdb_track_remove, so no playlist still lists a track the
// database no longer holds.
void RemoveFromDatabase(Itdb_iTunesDB* itdb, Itdb_Track* track) {
    for (GList* item = itdb->playlists; item; item = item->next) {
        auto* playlist = static_cast<Itdb_Playlist*>(item->data);
        if (itdb_playlist_contains_track(playlist, track)) {
            itdb_playlist_remove_track(playlist, track);
        }
    }
    itdb_track_remove(track);
}

}  // namespace

// Itdb is owned here and freed by the destructor.
struct TIPodDatabase::TPrivate {
    Itdb_iTunesDB* Itdb = nullptr;
    QStringList Copied;    // files copied since the database was read
    QStringList ToDelete;  // files of removed tracks, deleted after the write
};

TIPodDatabase::TIPodDatabase(const QString& mountPoint) : d(std::make_unique<TPrivate>()) {
    GError* error = nullptr;
    d->Itdb = itdb_parse(QFile::encodeName(mountPoint).constData(), &error);
    if (!d->Itdb) {
        Fail("Cannot read the iPod database at " + mountPoint, error);
    }
    // libgpod may set error even when parsing succeeds, so it is freed here.
    if (error) {
        g_error_free(error);
    }
}

// Anything not stored by Write is lost here.
TIPodDatabase::~TIPodDatabase() {
    itdb_free(d->Itdb);
}

void TIPodDatabase::Initialise(const QString& mountPoint, const QString& modelNumber,
                               const QString& name) {
    GError* error = nullptr;
    if (!itdb_init_ipod(QFile::encodeName(mountPoint).constData(), modelNumber.toUtf8().constData(),
                        name.toUtf8().constData(), &error)) {
        Fail("Cannot set up an iPod at " + mountPoint, error);
    }
}

QString TIPodDatabase::Name() const {
    // The master playlist's name is used as the iPod's name; without a master playlist the name is
    // empty.
    Itdb_Playlist* master = itdb_playlist_mpl(d->Itdb);
    return master ? FromGString(master->name) : QString();
}

std::vector<TIPodTrack> TIPodDatabase::Tracks() const {
    std::vector<TIPodTrack> tracks;
    for (GList* item = d->Itdb->tracks; item; item = item->next) {
        tracks.push_back(FromItdb(static_cast<Itdb_Track*>(item->data)));
    }
    return tracks;
}

bool TIPodDatabase::SupportsArtwork() const {
    // The device can be missing from a parsed database, and it then counts as having no artwork.
    return d->Itdb->device && itdb_device_supports_artwork(d->Itdb->device);
}

void TIPodDatabase::AddTrack(const TIPodTrack& fields, const QString& sourceFile,
                             const QByteArray& cover) {
    Itdb_Track* track = itdb_track_new();
    FillItdb(track, fields);
    // Filled before the copy so that a failed copy can take the track back out of the database and
    // the master playlist.
    track->time_added = std::time(nullptr);
    itdb_track_add(d->Itdb, track, -1);
    itdb_playlist_add_track(itdb_playlist_mpl(d->Itdb), track, -1);
    if (SupportsArtwork()) {
        SetCover(track, cover);
    }
    GError* error = nullptr;
    if (!itdb_cp_track_to_ipod(track, QFile::encodeName(sourceFile).constData(), &error)) {
        RemoveFromDatabase(d->Itdb, track);
        Fail("Cannot copy " + sourceFile + " to the iPod", error);
    }
    // Runs after the copy so that the recorded library file's time and size win over whatever the
    // copy set.
    StampSource(track, fields);
    // Recorded so that DiscardCopies can delete the file if the database is never written.
    d->Copied << DeviceFileOf(track);
}

void TIPodDatabase::UpdateTrack(quint64 id, const TIPodTrack& fields, const QString& sourceFile,
                                const QByteArray& cover) {
    Itdb_Track* track = FindTrack(d->Itdb, id);
    if (!track) {
        Fail("The iPod has no track " + QString::number(id));
    }
    FillItdb(track, fields);
    // Without a source file only the fields change; cover is then ignored and the artwork stays.
    if (sourceFile.isEmpty()) {
        return;
    }
    // The new copy gets a file of its own; the old one stays until the database is stored.
    const QString oldFile = DeviceFileOf(track);
    // Clearing the path and the transferred flag makes libgpod copy the file to a new location
    // instead of treating the track as already on the device.
    gchar* oldPath = track->ipod_path;
    track->ipod_path = nullptr;
    track->transferred = FALSE;
    GError* error = nullptr;
    if (!itdb_cp_track_to_ipod(track, QFile::encodeName(sourceFile).constData(), &error)) {
        // On failure any new path is freed and the old path and flag are restored, so the track
        // points at its old file again.
        g_free(track->ipod_path);
        track->ipod_path = oldPath;
        track->transferred = TRUE;
        Fail("Cannot copy " + sourceFile + " to the iPod", error);
    }
    // Only the path string is freed here; the old file itself waits in ToDelete until Write.
    g_free(oldPath);
    StampSource(track, fields);
    d->Copied << DeviceFileOf(track);
    if (!oldFile.isEmpty()) {
        d->ToDelete << oldFile;
    }
    if (SupportsArtwork()) {
        // The old artwork is dropped first, so with an empty cover the track ends up with no
        // artwork.
        itdb_track_remove_thumbnails(track);
        SetCover(track, cover);
    }
}

QString TIPodDatabase::RemoveTrack(quint64 id) {
    Itdb_Track* track = FindTrack(d->Itdb, id);
    if (!track) {
        // An unknown id is not an error and gives an empty path.
        return {};
    }
    const QString file = DeviceFileOf(track);
    RemoveFromDatabase(d->Itdb, track);
    if (!file.isEmpty()) {
        d->ToDelete << file;
    }
    return file;
}

QStringList TIPodDatabase::Write() {
    GError* error = nullptr;
    if (!itdb_write(d->Itdb, &error)) {
        Fail("Cannot write the iPod database", error);
    }
    // After a successful write, the copies belong to the stored database, so DiscardCopies must no
    // longer delete them.
    d->Copied.clear();
    QStringList leftOver;
    for (const QString& file : std::as_const(d->ToDelete)) {
        // A file that is already gone counts as deleted; only files that still exist are reported.
        if (!QFile::remove(file) && QFile::exists(file)) {
            leftOver << file;
        }
    }
    d->ToDelete.clear();
    return leftOver;
}

void TIPodDatabase::DiscardCopies() {
    // Failed deletions are ignored, and the in-memory database is not rolled back.
    for (const QString& file : std::as_const(d->Copied)) {
        QFile::remove(file);
    }
    d->Copied.clear();
}
