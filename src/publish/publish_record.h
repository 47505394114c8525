#pragma once
// What Clipwagon published: one row per output it put into the output folder, with the recording
// it was made from (path, size and last-write time at the moment it was queued), its show and its
// episode. It lives in the media library's database, beside the tracks.
//
// Two questions are answered from it, and from nothing else:
// - "is this file ours?": only live outputs are episodes that quotas count and trimming, Delete
//   and the feeds may touch; any other file in the output folder belongs to the user;
// - "is this recording done?": a recording with a row of the same size and last-write time has
//   been published, whatever became of its output since (trimmed, deleted by the user).
//
// Only one Clipwagon runs per user, so the rows are read once and then kept in memory beside the
// database, which every change is written to first.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TLibraryDatabase;
class TPublishJournal;

// A recording as it was when it was queued; Size -1 means unknown (an output recognised from an
// older version of Clipwagon, whose recording was never recorded).
struct TRecordingStamp {
    QString Path;
    qint64 Size = -1;
    qint64 ModifiedNs = 0;

    bool SameFileState(const TRecordingStamp& other) const {
        return Size >= 0 && Size == other.Size && ModifiedNs == other.ModifiedNs;
    }
};

// The recording's stamp now; Size -1 when it cannot be looked at.
TRecordingStamp RecordingStampOf(const QString& path);

struct TPublishedOutput {
    qint64 Id = 0;
    QString OutputPath;  // absolute
    TRecordingStamp Recording;
    QString Show;
    QString Episode;
    QDateTime PublishedAt;
    bool Removed = false;  // the output was deleted (trimmed, or by the user) or replaced
};

class QSqlQuery;

// The columns of the publish record's table, in the order PublishedOutputFrom reads them.
extern const char* const PublishedColumns;
// The row at query's position; query selected PublishedColumns.
TPublishedOutput PublishedOutputFrom(const QSqlQuery& query);

class TPublishRecord {
  public:
    // Reads the rows of database. Throws EMediaLibraryError when they cannot be read.
    explicit TPublishRecord(std::shared_ptr<TLibraryDatabase> database);
    ~TPublishRecord();

    // Records a new output. A live row of the same output path (an output that was replaced by a
    // new one of the same recording) is retired first.
    void Add(TPublishedOutput output);
    // The output at path was deleted; its recording stays done.
    void MarkRemoved(const QString& outputPath);

    bool IsLive(const QString& outputPath) const { return FLive.contains(outputPath); }
    QList<QString> LiveOutputs() const { return FLive.keys(); }
    // The row of the live output at outputPath, or null.
    const TPublishedOutput* LiveRow(const QString& outputPath) const;
    // A recording with this size and last-write time was published.
    bool IsDone(const TRecordingStamp& recording) const;
    // Whether any output was ever published from the recording at path.
    bool KnowsRecording(const QString& path) const { return FByRecording.contains(path); }
    // The newest live output made from the recording at path.
    std::optional<TPublishedOutput> LiveOutputOf(const QString& recordingPath) const;
    std::vector<TPublishedOutput> Rows() const { return FRows; }

    // Outputs published before this record existed are recognised once per output folder.
    bool FolderRecognised(const QString& folder) const;
    void SetFolderRecognised(const QString& folder);

    TLibraryDatabase& Database() { return *FDatabase; }
    // The publishes under way, in the same database.
    TPublishJournal& Journal() { return *FJournal; }

  private:
    void Load();
    void Index(const TPublishedOutput& row);

    std::shared_ptr<TLibraryDatabase> FDatabase;
    std::unique_ptr<TPublishJournal> FJournal;
    std::vector<TPublishedOutput> FRows;
    QHash<QString, int> FLive;                // output path of each live row -> its index in FRows
    QHash<QString, QList<int>> FByRecording;  // recording path -> indexes into FRows
    QSet<QString> FRecognisedFolders;
};
