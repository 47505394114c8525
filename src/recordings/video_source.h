#pragma once
// A watched folder with its file mask, video type and encoding settings, and the videos its last
// scan found. The same class serves as the output library (VideoType 10, Kind 1) and as the
// transcoding queue (VideoType 11, Kind 2, no folder).

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "recordings/encoding_params.h"
#include "recordings/file_readiness.h"
#include "recordings/list_views.h"
#include "recordings/scan_cache.h"
#include "recordings/video.h"

constexpr int LibraryVideoType = 10;
constexpr int QueueVideoType = 11;

struct TFolderScan;

// Settings section that holds one subsection per user source.
inline const QString VideoSourcesSection = QStringLiteral("VideoSources");

class TVideoSource {
  public:
    explicit TVideoSource(int kind = vkSource);
    ~TVideoSource();
    TVideoSource(const TVideoSource&) = delete;
    TVideoSource& operator=(const TVideoSource&) = delete;

    void Load();
    // False when the settings file could not be written.
    bool Save() const;
    void BuildEncodeCmd();

    // Scanning and the list (see video_source_scan.cpp). Scan reads the folder now; a scan on a
    // worker thread takes what it needs with TakeFolderScan (the cache moves with it), runs
    // ScanFolder there, and is taken in with TakeScanResult, or its cache given back with
    // ReturnScanCache when its result is not wanted.
    void Scan();
    TFolderScan TakeFolderScan();
    void TakeScanResult(TFolderScan&& scan);
    void ReturnScanCache(TFolderScan&& scan);
    // Looks at one file of the folder again, as a scan would, and lists it in its place, or takes
    // it off the list when it is gone or may not be listed: what a publish added to the output
    // folder counts at once, without reading the whole folder.
    void RescanFile(QString path);
    // Whether scan was taken from the source as it is set up now.
    bool ScannedAsNow(const TFolderScan& scan) const;
    int Count() const { return static_cast<int>(Videos.size()); }
    TVideo* GetVideo(int index) const { return Videos[index].get(); }
    void AddVideo(TVideo* video);
    // Takes the first occurrence of video out of the list; deletes it when freeIt, otherwise the
    // caller owns it from now on.
    void RemoveVideo(TVideo* video, bool freeIt);
    void ClearVideos();
    bool ContainsEpisode(const TVideo& video) const;
    double TotalSizeMB() const;
    void SortVideos();
    // What the scans remember of the folder's files (see scan_cache.h).
    const TScanCache& ScanCache() const { return FScanCache; }

    // The summary the window shows of the source. Only user sources, the output library and the
    // queue have one (HasSummaryText).
    QString SummaryText() const;
    bool HasSummaryText() const;

    QString Name;  // blanks stored as "_"
    QString Path;
    QString Mask = QStringLiteral("*.mpg");
    bool Enabled = false;
    TEncodingParams Params = DefaultEncodingParams;
    int VideoType = 0;
    std::vector<std::unique_ptr<TVideo>> Videos;
    // What the window's list shows of the source (see FillVideoList).
    QString Filter;
    int Kind = vkSource;
    // Scan the folders below Path too (hidden ones and ExcludedFolder never).
    bool IncludeSubfolders = false;
    // The recording program the source was set up for (RecorderNames), "" when none was chosen.
    QString Recorder;

    // Set by the engine before a scan; not stored with the source. QuietSeconds: how long a
    // recording must have been left alone before a scan takes it (see file_readiness.h).
    // ExcludedFolder: a folder a scan never enters (the output folder).
    int QuietSeconds;
    QString ExcludedFolder;

    // What the last scan found of the folder itself, and the files it had to leave out, with
    // why.
    enum class TFolderState { Present, Missing, Unreadable };
    TFolderState FolderState() const { return FFolderState; }
    struct TUnusableFile {
        QString Path;
        QString Reason;
    };
    std::vector<TUnusableFile> UnusableFiles;

  private:
    QString Section() const;

    TFolderState FFolderState = TFolderState::Present;

    TScanCache FScanCache;
};

// One scan of a source's folder: what it needs, copied from the source, and what it found. It
// holds nothing of the source itself, so it may run on a worker thread while the source stays
// with the engine's.
struct TFolderScan {
    QString Path;
    QString Mask;
    int VideoType = 0;
    int Kind = vkSource;
    bool IncludeSubfolders = false;
    int QuietSeconds = 0;
    QString ExcludedFolder;
    TEncodingParams Params;
    TScanCache Cache;

    std::vector<std::unique_ptr<TVideo>> Videos;  // sorted as the source's list is
    TVideoSource::TFolderState FolderState = TVideoSource::TFolderState::Present;
    std::vector<TVideoSource::TUnusableFile> UnusableFiles;
};

// Sorts videos as every source's list is: newest first (CompareVideosByCreated).
void SortVideoList(std::vector<std::unique_ptr<TVideo>>& videos);

// Reads scan's folder into scan. stop, when given, ends the scan early (the program is ending, or
// its result is no longer wanted); what it found by then is kept.
void ScanFolder(TFolderScan& scan, const std::atomic<bool>* stop = nullptr);

// Fills view with the source's videos that pass its Filter (see video_list.cpp). A Filter that
// starts with "*" searches names for the rest, for this fill only.
void FillVideoList(TVideoSource& source, IVideoListView& view);
// What a video list's row shows in each column: the name (after a "*" for a file still being
// written, a blank otherwise), the type, the size and the date.
enum class TVideoColumn { Name, Type, Size, Date };
QString VideoColumnText(const TVideo& video, TVideoColumn column);

// The encoder command composed from codec, quality and resolution.
QString ComposeEncodeCmd(const TEncodingParams& params);

// Appends "/" when missing.
QString IncludeTrailingPathDelimiter(const QString& path);

// Scanning helpers.
bool IsAcceptedFileExt(const QString& fileName);
// Matches a file name against a mask the way Windows does: "*" and "?", letter case ignored,
// "*.*" matches every name and "*." names without a dot. A mask may hold several, separated by
// ";".
bool MatchesMask(const QString& fileName, const QString& mask);
