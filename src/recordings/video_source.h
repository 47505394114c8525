#pragma once
// A watched folder with its file mask, video type and encoding settings, and the videos its last
// scan found. The same class serves as the output library (VideoType 10, Kind 1) and as the
// transcoding queue (VideoType 11, Kind 2, no folder).

#include <QString>
#include <memory>
#include <vector>

#include "recordings/encoding_params.h"
#include "recordings/file_readiness.h"
#include "recordings/list_views.h"
#include "recordings/scan_cache.h"
#include "recordings/video.h"

constexpr int LibraryVideoType = 10;
constexpr int QueueVideoType = 11;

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

    // Scanning and the list (see video_source_scan.cpp).
    void Scan();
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
    struct TScanRun;
    QString Section() const;
    void ScanFolder();
    qint64 SeenStillSeconds(const QString& name, const struct statx& st);

    TFolderState FFolderState = TFolderState::Present;

    TScanCache FScanCache;
};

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
