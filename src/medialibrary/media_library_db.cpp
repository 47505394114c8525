// The media library's track table in SQLite. Every value reaches the database as a bound
// parameter; column names come only from the fixed list below.

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "medialibrary/media_library_store.h"

namespace {

// Keeps the library's tracks in an SQLite table reached through a Qt connection registered under a
// name unique to each TLibraryDatabase object, and answers lookups, inserts, refreshes, deletes
// and single-column updates on it. The constructor creates the folder, opens library.db and runs
// CreateSchema. CreateSchema switches to WAL, creates the track table, adds the year column to
// older tables, then creates the publish record, settings and journal tables. Every method fetches
// the connection by FConnectionName, and the destructor closes and unregisters it. Rows are
// selected with Columns, whose order TrackFrom decodes by position. Begin, Commit and Rollback
// wrap the connection's transaction.
const char* const Columns =
    "id, path, name, genre, composer, artist, description, season, episode, video_kind, show, "
    "episode_id, remember_bookmark, date_added, year";

// Only names from this switch are ever spliced into SQL text. A field outside these cases falls
// through to the throw, and UpdateColumn then stops before any query is prepared.
const char* ColumnOf(TTrackField field) {
    switch (field) {
        case tfName:
            return "name";
        case tfGenre:
            return "genre";
        case tfComposer:
            return "composer";
        case tfArtist:
            return "artist";
        case tfDescription:
            return "description";
        case tfSeasonNumber:
            return "season";
        case tfEpisodeNumber:
            return "episode";
        case tfVideoKind:
            return "video_kind";
        case tfShow:
            return "show";
        case tfEpisodeID:
            return "episode_id";
        case tfRememberBookmark:
            return "remember_bookmark";
        case tfYear:
            return "year";
    }
    throw EMediaLibraryError("unknown track property");
}

// Fail("cannot delete a track", error) throws "Media library: cannot delete a track: " followed by
// the driver's error text.
[[noreturn]] void Fail(const QString& what, const QSqlError& error) {
    throw EMediaLibraryError(
        QString("Media library: %1: %2").arg(what, error.text()).toUtf8().toStdString());
}

// Reads by position, so indices 0 to 14 must keep the order of Columns. date_added is ISO text
// written by Insert; text that does not parse yields an invalid QDateTime rather than an error.
TLibraryTrack TrackFrom(const QSqlQuery& query) {
    TLibraryTrack track;
    track.Id = query.value(0).toLongLong();
    track.Path = query.value(1).toString();
    track.Name = query.value(2).toString();
    track.Genre = query.value(3).toString();
    track.Composer = query.value(4).toString();
    track.Artist = query.value(5).toString();
    track.Description = query.value(6).toString();
    track.SeasonNumber = query.value(7).toInt();
    track.EpisodeNumber = query.value(8).toInt();
    track.VideoKind = query.value(9).toInt();
    track.Show = query.value(10).toString();
    track.EpisodeID = query.value(11).toString();
    track.RememberBookmark = query.value(12).toBool();
    track.DateAdded = QDateTime::fromString(query.value(13).toString(), Qt::ISODate);
    track.Year = query.value(14).toInt();
    return track;
}

// Binds the tags that adding a track and refreshing it from its file both write, in the column
// order name, genre, composer, artist, description, season, episode, video_kind, show, episode_id.
void BindTags(QSqlQuery& query, const TLibraryTrack& track) {
    // Positional binding: Insert binds path before these ten values and Refresh binds year and id
    // after them, so this order must match both statements' placeholders.
    query.addBindValue(NotNull(track.Name));
    query.addBindValue(NotNull(track.Genre));
    query.addBindValue(NotNull(track.Composer));
    query.addBindValue(NotNull(track.Artist));
    query.addBindValue(NotNull(track.Description));
    query.addBindValue(track.SeasonNumber);
    query.addBindValue(track.EpisodeNumber);
    query.addBindValue(track.VideoKind);
    query.addBindValue(NotNull(track.Show));
    query.addBindValue(NotNull(track.EpisodeID));
}

}  // namespace

// Converts the new value to the field's type before comparing, so a string "3" set on
// tfSeasonNumber matches a stored 3. A field not handled here returns false, which lets the caller
// go on and write the value.
bool HasValue(const TLibraryTrack& track, TTrackField field, const QVariant& value) {
    switch (field) {
        case tfName:
            return track.Name == value.toString();
        case tfGenre:
            return track.Genre == value.toString();
        case tfComposer:
            return track.Composer == value.toString();
        case tfArtist:
            return track.Artist == value.toString();
        case tfDescription:
            return track.Description == value.toString();
        case tfShow:
            return track.Show == value.toString();
        case tfEpisodeID:
            return track.EpisodeID == value.toString();
        case tfSeasonNumber:
            return track.SeasonNumber == value.toInt();
        case tfEpisodeNumber:
            return track.EpisodeNumber == value.toInt();
        case tfVideoKind:
            return track.VideoKind == value.toInt();
        case tfRememberBookmark:
            return track.RememberBookmark == value.toBool();
        case tfYear:
            return track.Year == value.toInt();
    }
    return false;
}

// The same file name is opened by the constructor and named in its open error.
QString LibraryDatabaseFile(const QString& dataFolder) {
    return QDir(dataFolder).filePath("library.db");
}

TLibraryDatabase::TLibraryDatabase(const QString& dataFolder) : FDataFolder(dataFolder) {
    // The counter gives each object its own connection name (…-1, …-2). Because of this, a second
    // TLibraryDatabase does not replace the first one's connection in Qt's registry.
    static int connections = 0;
    FConnectionName = QString("clipwagon-media-library-%1").arg(++connections);
    // mkpath also succeeds when the folder already exists, so reopening an existing library passes
    // here.
    if (!QDir().mkpath(dataFolder)) {
        throw EMediaLibraryError(
            ("Media library: cannot create the folder " + dataFolder).toUtf8().toStdString());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", FConnectionName);
    db.setDatabaseName(LibraryDatabaseFile(dataFolder));
    // The iPod copy reads the library from another process while this one may write.
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The local handle is dropped before removeDatabase, because Qt warns when it removes a
        // connection that a QSqlDatabase copy still refers to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        Fail("cannot open " + LibraryDatabaseFile(dataFolder), error);
    }
    // A constructor that throws never runs the destructor, so the connection is closed and
    // unregistered here before the error propagates.
    try {
        CreateSchema();
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        throw;
    }
}

TLibraryDatabase::~TLibraryDatabase() {
    {
        // The inner scope destroys this handle before removeDatabase. Passing false fetches the
        // connection without reopening it.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TLibraryDatabase::CreateSchema() {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // WAL lets the iPod copy read while the program adds tracks.
    if (!query.exec("PRAGMA journal_mode=WAL")) {
        Fail("cannot switch to WAL", query.lastError());
    }
    // IF NOT EXISTS leaves an existing table untouched. Columns added later therefore come from
    // AddMissingColumns, and year is declared last so the table matches the order of Columns.
    const char* const create =
        "CREATE TABLE IF NOT EXISTS tracks ("
        " id INTEGER PRIMARY KEY,"
        " path TEXT NOT NULL UNIQUE,"
        " name TEXT NOT NULL DEFAULT '',"
        " genre TEXT NOT NULL DEFAULT '',"
        " composer TEXT NOT NULL DEFAULT '',"
        " artist TEXT NOT NULL DEFAULT '',"
        " description TEXT NOT NULL DEFAULT '',"
        " season INTEGER NOT NULL DEFAULT 0,"
        " episode INTEGER NOT NULL DEFAULT 0,"
        " video_kind INTEGER NOT NULL DEFAULT 0,"
        " show TEXT NOT NULL DEFAULT '',"
        " episode_id TEXT NOT NULL DEFAULT '',"
        " remember_bookmark INTEGER NOT NULL DEFAULT 0,"
        " date_added TEXT NOT NULL DEFAULT '',"
        " year INTEGER NOT NULL DEFAULT 0)";
    if (!query.exec(create)) {
        Fail("cannot create the track table", query.lastError());
    }
    AddMissingColumns();
    // The publish record (publish_record.h): rows are only ever added or marked removed.
    const char* const publishRecord[] = {
        "CREATE TABLE IF NOT EXISTS published ("
        " id INTEGER PRIMARY KEY,"
        " output_path TEXT NOT NULL,"
        " recording_path TEXT NOT NULL DEFAULT '',"
        " recording_size INTEGER NOT NULL DEFAULT -1,"
        " recording_mtime_ns INTEGER NOT NULL DEFAULT 0,"
        " show TEXT NOT NULL DEFAULT '',"
        " episode TEXT NOT NULL DEFAULT '',"
        " published_at TEXT NOT NULL DEFAULT '',"
        " removed INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS published_output ON published (output_path)",
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        // The publish journal (publish_journal.h): one row per publish under way.
        "CREATE TABLE IF NOT EXISTS publish_journal ("
        " id INTEGER PRIMARY KEY,"
        " step INTEGER NOT NULL,"
        " recording_path TEXT NOT NULL,"
        " recording_size INTEGER NOT NULL,"
        " recording_mtime_ns INTEGER NOT NULL,"
        " partial_path TEXT NOT NULL,"
        " output_path TEXT NOT NULL DEFAULT '',"
        " output_size INTEGER NOT NULL,"
        " output_mtime_ns INTEGER NOT NULL,"
        " show TEXT NOT NULL DEFAULT '',"
        " episode TEXT NOT NULL DEFAULT '',"
        " delete_recording INTEGER NOT NULL DEFAULT 0)",
    };
    // Every statement uses IF NOT EXISTS, so running them on each open changes nothing once the
    // tables exist.
    for (const char* statement : publishRecord) {
        if (!query.exec(statement)) {
            Fail("cannot create the publish record", query.lastError());
        }
    }
}

bool TLibraryDatabase::HasColumn(const char* table, const char* column) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // The table name is spliced into the text; both callers pass a literal. In table_info rows,
    // value 1 is the column's name.
    if (!query.exec(QString("PRAGMA table_info(%1)").arg(table))) {
        Fail("cannot read the columns of " + QString(table), query.lastError());
    }
    while (query.next()) {
        if (query.value(1).toString() == QLatin1String(column)) {
            return true;
        }
    }
    return false;
}

// A library made by an earlier Clipwagon lacks the columns added since; they are added with
// their defaults, so its tracks read as having no value there. Another process (the iPod copy)
// may add them at the same moment, which is fine as long as they are there afterwards.
void TLibraryDatabase::AddMissingColumns() {
    if (HasColumn("tracks", "year")) {
        return;
    }
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // An ALTER that fails is accepted when the column exists afterwards. Only when it is still
    // missing is ALTER's own error reported.
    if (!query.exec("ALTER TABLE tracks ADD COLUMN year INTEGER NOT NULL DEFAULT 0") &&
        !HasColumn("tracks", "year")) {
        Fail("cannot add the year to the track table", query.lastError());
    }
}

std::optional<TLibraryTrack> TLibraryDatabase::FindByPath(const QString& path) {
    return FindOne("path", path);
}

std::optional<TLibraryTrack> TLibraryDatabase::FindById(qint64 id) {
    return FindOne("id", id);
}

// column is one of our own column names, never outside text; the value is bound.
std::optional<TLibraryTrack> TLibraryDatabase::FindOne(const char* column, const QVariant& value) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // FindOne("path", p) prepares "SELECT id, path, … year FROM tracks WHERE path = ?". Path is
    // UNIQUE and id is the primary key, so at most one row matches.
    query.prepare(QString("SELECT %1 FROM tracks WHERE %2 = ?").arg(Columns, column));
    query.addBindValue(value);
    if (!query.exec()) {
        Fail("cannot look up a track", query.lastError());
    }
    // No matching row is a normal answer (nullopt), not an error. Callers use it to tell a new
    // file from a known one.
    if (!query.next()) {
        return std::nullopt;
    }
    return TrackFrom(query);
}

std::vector<TLibraryTrack> TLibraryDatabase::AllTracks() {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // Forward-only lets the driver drop rows once they are read, since the loop reads each row
    // once.
    query.setForwardOnly(true);
    if (!query.exec(QString("SELECT %1 FROM tracks ORDER BY id").arg(Columns))) {
        Fail("cannot read the tracks", query.lastError());
    }
    std::vector<TLibraryTrack> tracks;
    while (query.next()) {
        tracks.push_back(TrackFrom(query));
    }
    return tracks;
}

TLibraryTrack TLibraryDatabase::Insert(TLibraryTrack track) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // id is left out so SQLite assigns it, and the returned track gets it from lastInsertId. A
    // second insert of the same path breaks the UNIQUE rule and ends in Fail.
    query.prepare(
        "INSERT INTO tracks (path, name, genre, composer, artist, description, season, episode,"
        " video_kind, show, episode_id, remember_bookmark, date_added, year)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    query.addBindValue(track.Path);
    BindTags(query, track);
    // The flag is stored as 0 or 1, the same form UpdateColumn binds for a bool.
    query.addBindValue(track.RememberBookmark ? 1 : 0);
    // ISO text here is what TrackFrom parses back with Qt::ISODate.
    query.addBindValue(track.DateAdded.toString(Qt::ISODate));
    query.addBindValue(track.Year);
    if (!query.exec()) {
        Fail("cannot add " + track.Path, query.lastError());
    }
    track.Id = query.lastInsertId().toLongLong();
    return track;
}

void TLibraryDatabase::Refresh(const TLibraryTrack& track) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // Path, remember_bookmark and date_added are left out, so refreshing a track from its file
    // keeps them.
    query.prepare(
        "UPDATE tracks SET name = ?, genre = ?, composer = ?, artist = ?, description = ?,"
        " season = ?, episode = ?, video_kind = ?, show = ?, episode_id = ?, year = ?"
        " WHERE id = ?");
    BindTags(query, track);
    // Year fills the eleventh placeholder after BindTags' ten values, and id fills the twelfth.
    query.addBindValue(track.Year);
    query.addBindValue(track.Id);
    if (!query.exec()) {
        Fail("cannot store " + track.Path, query.lastError());
    }
}

// Deleting an id that is gone affects no row and is not treated as an error, unlike UpdateColumn.
void TLibraryDatabase::Delete(qint64 id) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    query.prepare("DELETE FROM tracks WHERE id = ?");
    query.addBindValue(id);
    if (!query.exec()) {
        Fail("cannot delete a track", query.lastError());
    }
}

void TLibraryDatabase::UpdateColumn(qint64 id, TTrackField field, const QVariant& value) {
    QSqlQuery query(QSqlDatabase::database(FConnectionName));
    // ColumnOf runs while the text is built, so an unknown field throws before prepare.
    query.prepare(QString("UPDATE tracks SET %1 = ? WHERE id = ?").arg(ColumnOf(field)));
    // Strings pass through NotNull and bools become 0 or 1, as Insert stores them. Other values
    // are bound as given.
    QVariant bound = value;
    if (bound.typeId() == QMetaType::QString) {
        bound = NotNull(bound.toString());
    } else if (bound.typeId() == QMetaType::Bool) {
        bound = bound.toBool() ? 1 : 0;
    }
    query.addBindValue(bound);
    query.addBindValue(id);
    if (!query.exec()) {
        Fail("cannot store a track property", query.lastError());
    }
    // Zero affected rows means no row has this id, for example when the track was deleted since it
    // was looked up.
    if (query.numRowsAffected() == 0) {
        throw EMediaLibraryError("Media library: the track is no longer in the library");
    }
}

// Begin, Commit and Rollback act on the shared connection, so a change opened with Begin covers
// every query on this object until Commit or Rollback.
void TLibraryDatabase::Begin() {
    QSqlDatabase db = QSqlDatabase::database(FConnectionName);
    if (!db.transaction()) {
        Fail("cannot start a change", db.lastError());
    }
}

void TLibraryDatabase::Commit() {
    QSqlDatabase db = QSqlDatabase::database(FConnectionName);
    if (!db.commit()) {
        Fail("cannot store a change", db.lastError());
    }
}

// The result of the rollback is ignored, so this never throws.
void TLibraryDatabase::Rollback() {
    QSqlDatabase::database(FConnectionName).rollback();
}
