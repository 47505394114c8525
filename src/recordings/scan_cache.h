#pragma once
// What the scans of one source folder learnt about its files, kept in memory between scans.
//
// The engine rescans every source every few minutes, and between two rescans almost every file
// is unchanged; reading a sidecar or a recording's attributes again each time costs far more than
// looking at the file at all. A file's metadata is taken from here for as long as the file (and,
// where it has one, its sidecar) still has the size and time stamps it had when the metadata was
// read. The change time is part of the stamp: unlike the last-write time, no program can set it
// back, so content rewritten with the old size and last-write time is still noticed.
//
// File systems stamp times at a coarse grain (a clock tick; two seconds on FAT), so a file written
// just before a scan may be written again within the same grain, with the same size, and keep its
// stamp. What was read from a file that recent is therefore not trusted by the next scan.

#include <QHash>
#include <QString>

#include "recordings/datetime.h"
#include "recordings/video_metadata.h"

struct statx;

struct TStampTime {
    qint64 Seconds = 0;
    quint32 Nanoseconds = 0;

    auto operator<=>(const TStampTime&) const = default;
};

struct TFileStamp {
    qint64 Size = -1;  // -1: no such file (or none that could be looked at)
    TStampTime Modified;
    TStampTime Changed;
    TStampTime Born;  // 0 where the file system records no birth time

    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const struct statx& st);

// Everything a scan works out for a file beyond its size: the full path, the names and type with
// illegal characters already stripped, and the file's dates in local time.
struct TScannedFile {
    TFileStamp File;
    TFileStamp Sidecar;  // also the absent stamp for a file whose sidecar is never read
    QString FullPath;
    TVideoMetadata Metadata;
    TDateTime Created = 0;
    TDateTime Modified = 0;
    bool Settled = false;  // file and sidecar were last written well before they were read
    quint64 SeenInScan = 0;
};

// What every cached entry depends on besides the file itself. The local time zone is part of it:
// the dates, and the episode names made from dates, are in local time.
struct TScanContext {
    QString Folder;
    QString Mask;
    int VideoType = 0;
    QByteArray TimeZone;

    bool operator==(const TScanContext&) const = default;
};

class TScanCache {
  public:
    // Starts a scan; forgets everything, and says so, when the context is not that of the
    // previous scan.
    bool BeginScan(const TScanContext& context);
    // Room for files entries, so that a first scan of a large folder does not regrow the table.
    void Reserve(int files) { FFiles.reserve(files); }
    // The entry of name, whatever its stamps; null when there is none. Valid until the next
    // Store.
    TScannedFile* Peek(const QString& name) {
        const auto it = FFiles.find(name);
        return it == FFiles.end() ? nullptr : &*it;
    }
    // known (an entry Peek gave) when file and sidecar still have the stamps it was made with
    // and were settled then, else null. sidecarStamp() gives the sidecar's stamp; it is asked
    // only when everything else matches, so that a new or changed file costs no look at its
    // sidecar.
    template <typename SidecarStamp>
    TScannedFile* Reuse(TScannedFile* known, const TFileStamp& file, SidecarStamp sidecarStamp) {
        if (!known || !known->Settled || !(known->File == file) ||
            !(known->Sidecar == sidecarStamp())) {
            return nullptr;
        }
        MarkSeen(*known);
        return known;
    }
    // Remembers what this scan read for name (in place of any older entry).
    TScannedFile& Store(const QString& name, TScannedFile entry);
    // How long the scans have seen name with this very stamp (0 the first time). Asked only for
    // files whose last-write time lies in the future, which their time stamp never shows still.
    qint64 SeenUnchangedSeconds(const QString& name, const TFileStamp& file);
    // Forgets the files this scan did not find.
    void EndScan();
    void Clear();

    int Count() const { return static_cast<int>(FFiles.size()); }
    // How many files of the current (or last) scan had their metadata read rather than reused.
    int MetadataReads() const { return FMetadataReads; }

  private:
    void MarkSeen(TScannedFile& entry);

    TScanContext FContext;
    TStampTime FStarted;
    QHash<QString, TScannedFile> FFiles;
    struct TWaiting {
        TFileStamp File;
        qint64 SinceSeconds = 0;  // on the monotonic clock
        quint64 SeenInScan = 0;
    };
    QHash<QString, TWaiting> FWaiting;
    quint64 FScan = 0;
    int FSeen = 0;
    int FMetadataReads = 0;
};
