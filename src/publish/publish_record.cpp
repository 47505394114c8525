// The publish record's table in the media library database, and its copy in memory.

#include "publish/publish_record.h"

#include <sys/stat.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "medialibrary/media_library_store.h"
#include "publish/publish_journal.h"

namespace {

// Settings keys that begin with this prefix mark a recognised output folder, and the folder path
// is the rest of the key: Load strips the prefix with mid, and SetFolderRecognised prepends it.
const char* const RecognisedFolderKey = "recognised-folder:";

// Every database failure in this file ends here, so callers see one exception type that carries
// both the step and the driver's error text.
[[noreturn]] void Fail(const QString& what, const QSqlError& error) {
    throw EMediaLibraryError(
        QString("Media library: %1: %2").arg(what, error.text()).toUtf8().toStdString());
}

}  // namespace

const char* const PublishedColumns =
    "id, output_path, recording_path, recording_size, recording_mtime_ns, show, episode, "
    "published_at, removed";

// Columns are read by position, so their order must stay the one in PublishedColumns. A
// published_at text that does not parse gives an invalid QDateTime, not an error.
TPublishedOutput PublishedOutputFrom(const QSqlQuery& query) {
    TPublishedOutput row;
    row.Id = query.value(0).toLongLong();
    row.OutputPath = query.value(1).toString();
    row.Recording.Path = query.value(2).toString();
    row.Recording.Size = query.value(3).toLongLong();
    row.Recording.ModifiedNs = query.value(4).toLongLong();
    row.Show = query.value(5).toString();
    row.Episode = query.value(6).toString();
    row.PublishedAt = QDateTime::fromString(query.value(7).toString(), Qt::ISODate);
    row.Removed = query.value(8).toBool();
    return row;
}

// When the path is missing or is not a regular file, Size stays -1, and SameFileState never
// matches such a stamp. Example: tv_sec 2 and tv_nsec 5 give ModifiedNs 2000000005.
TRecordingStamp RecordingStampOf(const QString& path) {
    TRecordingStamp stamp;
    stamp.Path = path;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        stamp.Size = st.st_size;
        stamp.ModifiedNs =
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return stamp;
}

// FJournal is built from FDatabase, so FDatabase must be set first; the class declares the members
// in that order. Load runs here, so a read failure throws out of construction and no half-loaded
// record exists.
TPublishRecord::TPublishRecord(std::shared_ptr<TLibraryDatabase> database)
    : FDatabase(std::move(database)), FJournal(std::make_unique<TPublishJournal>(FDatabase)) {
    Load();
}

TPublishRecord::~TPublishRecord() = default;

void TPublishRecord::Load() {
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    // The rows are read once, in order, and the same query object is then reused for the settings.
    query.setForwardOnly(true);
    // ORDER BY id keeps FRows in insertion order. LiveOutputOf relies on this to find the newest
    // output by walking indexes backwards.
    if (!query.exec(QString("SELECT %1 FROM published ORDER BY id").arg(PublishedColumns))) {
        Fail("cannot read the publish record", query.lastError());
    }
    while (query.next()) {
        FRows.push_back(PublishedOutputFrom(query));
        // Index takes FRows.size() - 1 as the row's position, so it must run right after
        // push_back.
        Index(FRows.back());
    }
    if (!query.exec("SELECT key FROM settings")) {
        Fail("cannot read the publish record", query.lastError());
    }
    while (query.next()) {
        const QString key = query.value(0).toString();
        if (key.startsWith(RecognisedFolderKey)) {
            FRecognisedFolders.insert(key.mid(qstrlen(RecognisedFolderKey)));
        }
    }
}

// A later live row with the same output path overwrites the FLive entry. A recording's index list
// grows in FRows order, and removed rows are kept in it.
void TPublishRecord::Index(const TPublishedOutput& row) {
    if (!row.Removed) {
        FLive.insert(row.OutputPath, static_cast<int>(FRows.size()) - 1);
    }
    if (!row.Recording.Path.isEmpty()) {
        FByRecording[row.Recording.Path].append(static_cast<int>(FRows.size()) - 1);
    }
}

void TPublishRecord::Add(TPublishedOutput output) {
    // An output path keeps at most one live row, so the old one is retired in the database and in
    // memory before the new row goes in. Adding a row that is already removed leaves the live one
    // alone.
    if (!output.Removed && IsLive(output.OutputPath)) {
        MarkRemoved(output.OutputPath);
    }
    // A default-constructed time means now. It is stored as UTC ISO text with milliseconds.
    if (!output.PublishedAt.isValid()) {
        output.PublishedAt = QDateTime::currentDateTimeUtc();
    }
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    query.prepare(
        "INSERT INTO published (output_path, recording_path, recording_size, recording_mtime_ns,"
        " show, episode, published_at, removed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    query.addBindValue(output.OutputPath);
    query.addBindValue(NotNull(output.Recording.Path));
    query.addBindValue(output.Recording.Size);
    query.addBindValue(output.Recording.ModifiedNs);
    query.addBindValue(NotNull(output.Show));
    query.addBindValue(NotNull(output.Episode));
    query.addBindValue(output.PublishedAt.toUTC().toString(Qt::ISODateWithMs));
    query.addBindValue(output.Removed ? 1 : 0);
    // The insert happens before memory changes, so a failure throws and leaves FRows and both
    // indexes untouched.
    if (!query.exec()) {
        Fail("cannot record " + output.OutputPath, query.lastError());
    }
    // The id is the one the database assigned to the new row.
    output.Id = query.lastInsertId().toLongLong();
    FRows.push_back(output);
    Index(FRows.back());
}

void TPublishRecord::MarkRemoved(const QString& outputPath) {
    // A path that is unknown or already removed runs no query.
    if (!IsLive(outputPath)) {
        return;
    }
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    query.prepare("UPDATE published SET removed = 1 WHERE output_path = ? AND removed = 0");
    query.addBindValue(outputPath);
    if (!query.exec()) {
        Fail("cannot record the removal of " + outputPath, query.lastError());
    }
    // Every row with this output path is flagged, as the UPDATE does. The rows stay in FRows and
    // FByRecording, so IsDone still finds their recording.
    for (TPublishedOutput& row : FRows) {
        if (row.OutputPath == outputPath) {
            row.Removed = true;
        }
    }
    FLive.remove(outputPath);
}

// The pointer points into FRows, so it is invalidated when Add makes the vector reallocate.
const TPublishedOutput* TPublishRecord::LiveRow(const QString& outputPath) const {
    const auto it = FLive.constFind(outputPath);
    return it == FLive.constEnd() ? nullptr : &FRows[*it];
}

// Every row ever made from this path counts, removed or not, so a trimmed or deleted output still
// marks its recording done. Only an equal size and ModifiedNs match.
bool TPublishRecord::IsDone(const TRecordingStamp& recording) const {
    for (const int index : FByRecording.value(recording.Path)) {
        if (FRows[index].Recording.SameFileState(recording)) {
            return true;
        }
    }
    return false;
}

std::optional<TPublishedOutput> TPublishRecord::LiveOutputOf(const QString& recordingPath) const {
    const QList<int> indexes = FByRecording.value(recordingPath);
    // The last index belongs to the latest row, so the first row that is not removed is the newest
    // live output. The row is returned as a copy.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (!FRows[*it].Removed) {
            return FRows[*it];
        }
    }
    return std::nullopt;
}

bool TPublishRecord::FolderRecognised(const QString& folder) const {
    return FRecognisedFolders.contains(folder);
}

// INSERT OR REPLACE makes a repeated call harmless. The set in memory changes only after the write
// succeeds.
void TPublishRecord::SetFolderRecognised(const QString& folder) {
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    query.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
    query.addBindValue(RecognisedFolderKey + folder);
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!query.exec()) {
        Fail("cannot store a setting", query.lastError());
    }
    FRecognisedFolders.insert(folder);
}
