/*
 * Keeps each publish under way as a row of the publish_journal table, reached through the library
 * database's named connection. Begin inserts the row at step Renaming and remembers its id under
 * the recording's path. SetOutput and SetStep update that row as the publish goes on, and End
 * deletes it. Unfinished reads back whatever rows a run left behind. Every failed statement throws
 * EMediaLibraryError.
 */
#include "publish/publish_journal.h"

#include <signal.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "medialibrary/media_library_store.h"

namespace {

// The order of these columns is the order of the indexes IntentFrom reads, 0 to 11, so both must
// change together.
const char* const JournalColumns =
    "id, step, recording_path, recording_size, recording_mtime_ns, partial_path, output_path, "
    "output_size, output_mtime_ns, show, episode, delete_recording";

TPublishIntent IntentFrom(const QSqlQuery& query) {
    TPublishIntent intent;
    intent.Id = query.value(0).toLongLong();
    intent.Step = static_cast<TPublishStep>(query.value(1).toInt());
    intent.Recording.Path = query.value(2).toString();
    intent.Recording.Size = query.value(3).toLongLong();
    intent.Recording.ModifiedNs = query.value(4).toLongLong();
    intent.PartialPath = query.value(5).toString();
    intent.OutputPath = query.value(6).toString();
    // The table keeps no separate path for the output's stamp, so Output.Path is taken from
    // output_path.
    intent.Output.Path = intent.OutputPath;
    intent.Output.Size = query.value(7).toLongLong();
    intent.Output.ModifiedNs = query.value(8).toLongLong();
    intent.Show = query.value(9).toString();
    intent.Episode = query.value(10).toString();
    intent.DeleteRecording = query.value(11).toBool();
    return intent;
}

}  // namespace

TPublishJournal::TPublishJournal(std::shared_ptr<TLibraryDatabase> database)
    : FDatabase(std::move(database)) {}

// The values are bound positionally, in the order of the question marks in sql.
qint64 TPublishJournal::Exec(const QString& sql, const QVariantList& values) const {
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw EMediaLibraryError(
            ("Media library: cannot write the publish journal: " + query.lastError().text())
                .toUtf8()
                .toStdString());
    }
    return query.lastInsertId().toLongLong();
}

TPublishIntent TPublishJournal::Begin(TPublishIntent intent) {
    // The step is always stored as Renaming, whatever step the intent came with, and the new row's
    // id becomes the intent's Id.
    intent.Id = Exec(
        "INSERT INTO publish_journal (step, recording_path, recording_size, recording_mtime_ns,"
        " partial_path, output_path, output_size, output_mtime_ns, show, episode,"
        " delete_recording) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {static_cast<int>(TPublishStep::Renaming), intent.Recording.Path, intent.Recording.Size,
         intent.Recording.ModifiedNs, intent.PartialPath, NotNull(intent.OutputPath),
         intent.Output.Size, intent.Output.ModifiedNs, NotNull(intent.Show),
         NotNull(intent.Episode), intent.DeleteRecording ? 1 : 0});
    intent.Step = TPublishStep::Renaming;
    // A second Begin for the same recording path replaces the earlier id here.
    FOpen.insert(intent.Recording.Path, intent.Id);
    return intent;
}

void TPublishJournal::SetOutput(qint64 id, const QString& outputPath) {
    Exec("UPDATE publish_journal SET output_path = ? WHERE id = ?", {outputPath, id});
}

void TPublishJournal::SetStep(qint64 id, TPublishStep step) {
    Exec("UPDATE publish_journal SET step = ? WHERE id = ?", {static_cast<int>(step), id});
}

void TPublishJournal::End(qint64 id) {
    Exec("DELETE FROM publish_journal WHERE id = ?", {id});
    // FOpen is keyed by path rather than id, so it is searched by value, and every entry holding
    // this id is dropped.
    FOpen.removeIf([id](const auto& item) { return item.value() == id; });
}

std::vector<TPublishIntent> TPublishJournal::Unfinished() const {
    QSqlQuery query(QSqlDatabase::database(FDatabase->ConnectionName()));
    query.setForwardOnly(true);
    // Ordering by id returns the rows oldest first.
    if (!query.exec(QString("SELECT %1 FROM publish_journal ORDER BY id").arg(JournalColumns))) {
        throw EMediaLibraryError(
            ("Media library: cannot read the publish journal: " + query.lastError().text())
                .toUtf8()
                .toStdString());
    }
    std::vector<TPublishIntent> intents;
    while (query.next()) {
        intents.push_back(IntentFrom(query));
    }
    return intents;
}

void PublishTestHook(const char* step) {
    // Read once: the hook is for the tests that kill the program at each step.
    static const QByteArray killAt = qgetenv("CLIPWAGON_TEST_KILL_AT");
    // An unset or empty variable never kills. Otherwise the step must match exactly, for example
    // "renamed".
    if (!killAt.isEmpty() && killAt == step) {
        raise(SIGKILL);
    }
}
