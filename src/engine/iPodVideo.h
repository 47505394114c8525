#pragma once
// The transcoding engine: owns the user's video sources, the output library ("iPod videos"), the
// work queue, the show records and the podcast feed writer; holds the options; runs the
// once-a-second step that rescans, queues and transcodes.
//
// The implementation is split by concern: u_engine_settings.cpp (construction, settings, sources
// and shows), u_engine_cycle.cpp (Tick, Refresh, status), u_engine_jobs.cpp (preprocessing and
// transcoding jobs), u_engine_monitor.cpp (encoder output), u_engine_log.cpp (log and recent
// activity), u_engine_itunes.cpp (adding to the media library), u_engine_ipod.cpp (iPod update),
// u_engine_trim.cpp (show quotas and deleting videos).

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/u_engine_host.h"
#include "itunes/u_itunes.h"
#include "itunes/u_show_to_manage.h"
#include "library/u_video_source.h"
#include "podcast/u_podcast_engine.h"

class c_stdin_stdout_process;
class TFailedVideos;

enum TEngineState {
    esIdle = 0,
    esPreprocessing = 1,
    esTranscoding = 2,
    esAddingToiTunes = 3,
    esManagingVideos = 4,
    esUpdatingiPod = 5
};

class TiPodVideoTranscodingManager {
public:
    TiPodVideoTranscodingManager(IVideoListView* videoListView, IShowListView* showListView);
    ~TiPodVideoTranscodingManager();

    // Settings, sources and shows.
    void LoadSettings();
    void SaveSettings();
    void AddSource(TVideoSource* source);
    void RemoveSource(const QString& name);
    TVideoSource* FindSourceByName(const QString& displayName) const;
    int SourceCount() const { return static_cast<int>(FSources.size()); }
    TVideoSource* Source(int index) const { return FSources[index].get(); }
    int ShowCount() const { return static_cast<int>(FShows.size()); }
    TShowToManage* Show(int index) const { return FShows[index].get(); }
    TShowToManage* FindShow(const QString& showName) const;
    void EnsureShow(const TVideo& video);
    void SetiPodVideoPath(const QString& path);
    void DeleteVideo(TVideo* video);

    // The cycle and the queue.
    void Tick();
    void Refresh();
    void SetState(int state);
    void Enqueue(const TVideo& video);
    TVideo* OldestLibraryVideo(const QString& showName) const;
    void FillShowList();
    QString StateText() const;
    QString VideoText() const;
    int QueueProgressPercent() const;
    int VideoSecondsLeft() const;
    int QueueSecondsLeft() const;
    // True when a job may start at the given time of day under the transcoding window.
    bool InTranscodeWindow(TDateTime now) const;

    // Jobs.
    void StartPreprocessing();
    void StartTranscoding();
    void EndPreprocessing();
    void EndTranscoding();
    void StallAbort();
    void AbortJob();
    QString PreprocessedFileName() const;
    // The hidden folder inside the output folder where the encoder writes, and the file a job for
    // video writes there; the file gets its final name in the output folder only on success.
    QString PartialOutputFolder() const;
    QString PartialOutputFileName(const TVideo& video) const;

    // Encoder output.
    void HandleEncoderOutput();
    void HandleEncoderError();

    // Log and recent activity.
    void Log(const QString& message);
    void UpdateRecentActivity(const QString& text, int action);
    QString LogFileName() const;

    // Media library and iPod.
    void AddToiTunes(TVideo* video);
    void ReAddToiTunes(bool selectedOnly);
    void UpdateiPod();
    // Logs what the iPod copies started by UpdateiPod printed, once they have ended. Never waits;
    // meant to run once a second.
    void LogFinishedIPodCopies();
    void ManageiPodVideos();
    void DeleteOldestEpisode(TShowToManage* show);
    // False when the library failed while looking up or deleting the tracks (the error is caught,
    // so that trimming goes on; DeleteVideo then keeps the file).
    bool RemoveFromiTunes(const TVideo& video);

    // Owned lists and sources.
    std::vector<std::unique_ptr<TVideoSource>> FSources;
    std::vector<std::unique_ptr<TShowToManage>> FShows;
    std::unique_ptr<TVideoSource> FiPodVideos;
    std::unique_ptr<TVideoSource> FQueue;
    std::unique_ptr<TPodcastEngine> FPodcastEngine;
    TRecentActivity FRecentActivity;

    // The window's controls (not owned; may be none).
    IShowListView* FShowListView = nullptr;
    IVideoListView* FVideoListView = nullptr;
    IEncoderOutput* FEncoderMemo = nullptr;
    ITrayIcon* FTrayIcon = nullptr;
    IEngineHost* FHost = nullptr;

    // Options.
    bool FTranscodingEnabled = false;
    bool FAddVideosToiTunes = false;
    bool FUpdateiPodAfterQueue = false;
    bool FiPVManagementEnabled = false;
    bool FNoDuplicatesAllowed = false;
    bool FLimitTranscodeTime = false;
    TDateTime FFromTimeLimit = 0;
    TDateTime FToTimeLimit = 0;
    bool FLoggingEnabled = false;
    qint64 FScanSourcesDelay = 10;
    int FFFMPEGThreadPriority = 0;
    bool FShowStartupWizard = false;

    // State of the running job and the status display.
    TVideoSource* FCurrentSource = nullptr;
    double FTranscodeRate = 0;
    qint64 FSecondsDone = 0;
    qint64 FJobStartTick = 0;
    qint64 FTotalSeconds = 0;
    qint64 FLastActivityTick = 0;
    int FState = esIdle;
    TVideo* FCurrentVideo = nullptr;
    bool FChanged = true;
    qint64 FLastScanTick = 0;
    bool FBusy = false;
    int FProgress = 0;

    // Folders, each with a trailing "/".
    QString FTempFolder;
    QString FDataFolder;

    // Where the clock, the media library and log lines come from and go to.
    const IClock* FClock;
    TiTunesCreator FiTunesCreator;
    std::function<void(const QString&)> FOnLog;  // every log message, logging on or off
    bool FLogWriteFailed = false;  // the last log line could not be written (told once on stderr)

    std::unique_ptr<c_stdin_stdout_process> FProcess;
    std::unique_ptr<TFailedVideos> FFailedVideos;

private:
    qint64 NowTick() const { return FClock->TickMs(); }
    void ShowMessage(const QString& text);
    void ProcessMessages();
    // The media library's application object; throws EiTunesError when it cannot be started.
    std::unique_ptr<IiTunes> CreateiTunes();

    // The cycle (u_engine_cycle.cpp).
    void LightRefresh();
    void FullRefresh();
    bool FRefreshing = false;  // a nested Refresh (from a window event) must not rebuild the lists

    // The jobs (u_engine_jobs.cpp).
    void PrepareRunner(int priority);
    bool LaunchStage();
    void RecordFailure(const TVideo& video);

    // The encoder output (u_engine_monitor.cpp).
    void UpdateProgress(const QString& positionText);
};

// What the user is told when the media library cannot be started.
inline const QString iTunesStartErrorText =
    QStringLiteral("The media library could not be opened");

// The default folders: ~/iPodVideos/, $XDG_DATA_HOME/Clipwagon/, $TMPDIR or /tmp.
QString DefaultOutputFolder();
QString DefaultDataFolder();
QString DefaultTempFolder();
