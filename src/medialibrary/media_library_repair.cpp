// Opening the media library with an integrity check. A database SQLite cannot read (truncated,
// overwritten) would otherwise fail every later add without a word; it is renamed, kept for the
// user, and a new library takes its place, refilled with what can still be read of the publish
// record. The tracks themselves come back from the outputs' own tags (the engine re-adds them).

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "medialibrary/media_library_store.h"
#include "publish/publish_record.h"

namespace {

const char* const JournalSuffixes[] = {"-wal", "-shm", "-journal"};

// "ok", or what SQLite found wrong. Rows of the publish record that can still be read are put
// into *salvaged whatever the answer.
QString CheckDatabase(const QString& file, std::vector<TPublishedOutput>* salvaged) {
    static int checks = 0;
    const QString name = QString("clipwagon-media-library-check-%1").arg(++checks);
    QString verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        if (!db.open()) {
            verdict = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec("PRAGMA integrity_check")) {
                verdict = query.lastError().text();
            } else {
                // The first finding is enough to tell the user; there may be thousands.
                verdict = query.next() ? query.value(0).toString().simplified().left(200)
                                       : QString("no answer to the integrity check");
            }
            if (verdict != "ok" &&
                query.exec(QString("SELECT %1 FROM published ORDER BY id").arg(PublishedColumns))) {
                while (query.next()) {
                    // The row gets a new id when it is added to the new library.
                    const TPublishedOutput row = PublishedOutputFrom(query);
                    if (!row.OutputPath.isEmpty()) {
                        salvaged->push_back(row);
                    }
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return verdict;
}

// Renames file and its journal files to file.damaged-<time>; the new name, or empty on failure.
QString SetAside(const QString& file) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    QString aside = file + ".damaged-" + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = file + ".damaged-" + stamp + "-" + QString::number(n);
    }
    if (!QFile::rename(file, aside)) {
        return QString();
    }
    // The journal goes with it: beside a new database it would be taken for the new one's.
    for (const char* suffix : JournalSuffixes) {
        if (QFileInfo::exists(file + suffix)) {
            QFile::rename(file + suffix, aside + suffix);
        }
    }
    return aside;
}

}  // namespace

std::shared_ptr<TLibraryDatabase> OpenCheckedLibrary(const QString& dataFolder,
                                                     TLibraryRepair* repair) {
    *repair = TLibraryRepair();
    const QString file = LibraryDatabaseFile(dataFolder);
    std::vector<TPublishedOutput> salvaged;
    if (QFileInfo(file).isFile()) {
        const QString verdict = CheckDatabase(file, &salvaged);
        if (verdict != "ok") {
            repair->Problem = verdict;
            repair->DamagedFile = SetAside(file);
            if (repair->DamagedFile.isEmpty()) {
                repair->SetAsideFailed = true;
                throw EMediaLibraryError(("Media library: " + file + " is damaged (" + verdict +
                                    ") and could not be renamed")
                                       .toUtf8()
                                       .toStdString());
            }
        }
    }
    auto database = std::make_shared<TLibraryDatabase>(dataFolder);
    if (!salvaged.empty()) {
        TPublishRecord record(database);
        for (const TPublishedOutput& row : salvaged) {
            record.Add(row);
        }
        repair->SalvagedRows = static_cast<int>(salvaged.size());
    }
    return database;
}
