// Construction, the options, and the engine's lists of sources and shows.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "engine/iPodVideo.h"
#include "engine/u_failed_videos.h"
#include "engine/u_private_temp_folder.h"
#include "itunes/u_publish_record.h"
#include "process/u_c_stdin_stdout_process.h"
#include "settings/u_settings.h"

namespace {
// The settings section that every option below is read from and written to. LoadSettings and
// SaveSettings must use the same key names under it.
const QString Options = QStringLiteral("Options");
}

// LoadSettings compares the stored path with this exact text, trailing slash included, to decide
// whether the user chose the output folder.
QString DefaultOutputFolder() {
    return QDir::homePath() + "/iPodVideos/";
}

// Returns the cleaned absolute folder, or an empty string after setting *problem, which must not
// be null when the input is rejected. Example: " ~/Videos/ " is trimmed, expanded to the home
// folder plus "/Videos/", and returned without the trailing slash.
QString CheckOutputFolder(const QString& typed, QString* problem) {
    QString folder = typed.trimmed();
    // Only "~" alone or "~/..." is expanded, and mid(1) keeps the slash. "~bob" stays relative and
    // is refused below.
    if (folder == "~" || folder.startsWith("~/")) {
        folder = QDir::homePath() + folder.mid(1);
    }
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *problem = "The iPod video folder must be a full path, such as " + DefaultOutputFolder();
        return QString();
    }
    // cleanPath drops a trailing slash and resolves "..", so "/a/b/../c/" becomes "/a/c".
    folder = QDir::cleanPath(folder);
    // A folder that does not exist yet is accepted. Only an existing path that is not a folder is
    // refused.
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir()) {
        *problem = folder + " is a file, not a folder.";
        return QString();
    }
    return folder;
}

// Ends with a path delimiter, because StatusFileName appends "status.txt" to the data folder
// directly.
QString DefaultDataFolder() {
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Clipwagon");
}

// FiPodVideos lists the *.mp4 outputs in the output folder, and FQueue lists waiting videos. Both
// show in the same video list view. FPodcastEngine is given raw pointers to FiPodVideos and to
// FServe, and this object keeps owning both. FFailedVideos has no file until UseFile is called,
// and until then its Save writes nothing.
TiPodVideoTranscodingManager::TiPodVideoTranscodingManager(IVideoListView* videoListView,
                                                           IShowListView* showListView)
    : FClock(&SystemClock()) {
    FiPodVideos = std::make_unique<TVideoSource>(vkLibrary);
    FiPodVideos->Mask = "*.mp4";
    FiPodVideos->VideoType = LibraryVideoType;
    FiPodVideos->ListView = videoListView;

    FQueue = std::make_unique<TVideoSource>(vkQueue);
    FQueue->VideoType = QueueVideoType;
    FQueue->ListView = videoListView;

    FPodcastEngine = std::make_unique<TPodcastEngine>(FiPodVideos.get());
    FPodcastEngine->Serve = &FServe;

    FShowListView = showListView;
    FVideoListView = videoListView;
    // The same 10 that LoadSettings falls back to when the stored delay is 0.
    FScanSourcesDelay = 10;
    FLastScanTick = NowTick();
    FState = esIdle;
    FChanged = true;
    FLoggingEnabled = false;

    FDataFolder = DefaultDataFolder();
    FFailedVideos = std::make_unique<TFailedVideos>();
}

TiPodVideoTranscodingManager::~TiPodVideoTranscodingManager() = default;

void TiPodVideoTranscodingManager::LoadSettings() {
    // Sources: every loaded source is written back at once by AddSource.
    FSources.clear();
    // FSources.clear() has just freed every loaded source. A current source that was one of them
    // would dangle, so only the two built-in sources survive a reload.
    if (FCurrentSource != FiPodVideos.get() && FCurrentSource != FQueue.get()) {
        FCurrentSource = nullptr;
    }
    // Each key in the section is a source name. AddSource takes ownership and writes the source
    // back at once, reporting a failed save.
    for (const QString& name : ReadSectionKeys(VideoSourcesSection)) {
        auto* source = new TVideoSource(vkSource);
        source->Name = name;
        source->LoadFromRegistry();
        AddSource(source);
    }

    // Shows are not read here. EnsureShow makes each one again, with its stored settings, when it
    // is given a video of that show.
    FShows.clear();

    FiPodVideos->Path = ReadStrSetting(Options, "iPodVideoPath");
    if (FiPodVideos->Path.isEmpty()) {
        FiPodVideos->Path = DefaultOutputFolder();
    }

    FAddVideosToiTunes = ReadBoolSetting(Options, "AddVideosToiTunes");
    FUpdateiPodAfterQueue = ReadBoolSetting(Options, "UpdateiPodAfterQueue");
    FiPVManagementEnabled = ReadBoolSetting(Options, "iPVManagementEnabled");
    // Always true after loading. SaveSettings writes the value, but it is never read back.
    FNoDuplicatesAllowed = true;
    FLoggingEnabled = ReadBoolSetting(Options, "LoggingEnabled");
    FLimitTranscodeTime = ReadBoolSetting(Options, "LimitTranscodeTime");
    FShowStartupWizard = ReadBoolSetting(Options, "ShowStartupWizard");
    // On when the key was never written, and otherwise whatever was stored.
    FRememberTranscoding = !SettingExists(Options, "RememberTranscoding") ||
                           ReadBoolSetting(Options, "RememberTranscoding");

    // A stored 0, or a missing key, gives 10 seconds. A negative value is kept as it is.
    FScanSourcesDelay = ReadIntSetting(Options, "ScanSourcesDelay");
    if (FScanSourcesDelay == 0) {
        FScanSourcesDelay = 10;
    }
    FFFMPEGThreadPriority = ReadIntSetting(Options, "FFMPEGThreadPriority");
    FMaxCommercialPercent = ReadIntSetting(Options, "MaxCommercialPercent");
    // Out-of-range values fall back to the default, for example 0 or 150.
    if (FMaxCommercialPercent < 1 || FMaxCommercialPercent > 100) {
        FMaxCommercialPercent = DefaultMaxCommercialPercent;
    }
    // A missing or zero value becomes 1, and anything above MaxParallelJobsLimit becomes the
    // limit.
    FMaxParallelJobs =
        std::clamp(ReadIntSetting(Options, "MaxParallelJobs"), 1, MaxParallelJobsLimit);
    FJobRunner.Kind = JobRunnerKindFromText(ReadStrSetting(Options, "JobRunner"));
    FJobRunner.SlurmOptions = ReadStrSetting(Options, "SlurmOptions");
    // A missing key gives the default. A stored negative value becomes 0, and a stored 0 is kept,
    // unlike the scan delay.
    FRecordingQuietSeconds = SettingExists(Options, "RecordingQuietSeconds")
                                 ? qMax(0, ReadIntSetting(Options, "RecordingQuietSeconds"))
                                 : DefaultRecordingQuietSeconds;
    FPreprocessorTimeLimit = ReadIntSetting(Options, "PreprocessorTimeLimit");
    if (FPreprocessorTimeLimit <= 0) {
        FPreprocessorTimeLimit = DefaultPreprocessorTimeLimit;
    }
    // An exact text comparison, so a stored "/home/x/iPodVideos" without the trailing slash counts
    // as chosen.
    FOutputFolderChosen = FiPodVideos->Path != DefaultOutputFolder();

    // Either both window times are read or neither is.
    TDateTime from = 0;
    TDateTime to = 0;
    if (StoredTextToTime(ReadStrSetting(Options, "FromTimeLimit"), &from) &&
        StoredTextToTime(ReadStrSetting(Options, "ToTimeLimit"), &to)) {
        FFromTimeLimit = from;
        FToTimeLimit = to;
    } else {
        FFromTimeLimit = 0;
        FToTimeLimit = 0;
    }

    FServe = LoadServeOptions();
    // FPodcastEngine reaches FServe through the pointer set in the constructor, so FServe is
    // loaded first.
    FPodcastEngine->LoadOptions();
}

// Writes sources, shows and options, then syncs once. Only that final sync decides what
// ReportSettingsSave is told; each source's own save result is ignored here.
void TiPodVideoTranscodingManager::SaveSettings() {
    for (const auto& source : FSources) {
        source->SaveToRegistry();
    }
    for (const auto& show : FShows) {
        show->SaveToRegistry();
    }
    WriteStrSetting(Options, "iPodVideoPath", FiPodVideos->Path);
    WriteBoolSetting(Options, "AddVideosToiTunes", FAddVideosToiTunes);
    WriteBoolSetting(Options, "UpdateiPodAfterQueue", FUpdateiPodAfterQueue);
    WriteBoolSetting(Options, "iPVManagementEnabled", FiPVManagementEnabled);
    WriteBoolSetting(Options, "NoDuplicatesAllowed", FNoDuplicatesAllowed);
    WriteBoolSetting(Options, "LimitTranscodeTime", FLimitTranscodeTime);
    WriteBoolSetting(Options, "ShowStartupWizard", FShowStartupWizard);
    WriteBoolSetting(Options, "LoggingEnabled", FLoggingEnabled);
    WriteBoolSetting(Options, "RememberTranscoding", FRememberTranscoding);
    // A fixed 24-hour form, so that a change of the user's locale never loses the window.
    WriteStrSetting(Options, "FromTimeLimit", TimeToStoredText(FFromTimeLimit));
    WriteStrSetting(Options, "ToTimeLimit", TimeToStoredText(FToTimeLimit));
    WriteIntSetting(Options, "ScanSourcesDelay", static_cast<qint32>(FScanSourcesDelay));
    WriteIntSetting(Options, "FFMPEGThreadPriority", FFFMPEGThreadPriority);
    SaveServeOptions(FServe);
    WriteIntSetting(Options, "MaxCommercialPercent", FMaxCommercialPercent);
    WriteIntSetting(Options, "MaxParallelJobs", FMaxParallelJobs);
    WriteStrSetting(Options, "JobRunner", JobRunnerKindText(FJobRunner.Kind));
    WriteStrSetting(Options, "SlurmOptions", FJobRunner.SlurmOptions);
    WriteIntSetting(Options, "RecordingQuietSeconds", FRecordingQuietSeconds);
    WriteIntSetting(Options, "PreprocessorTimeLimit", static_cast<qint32>(FPreprocessorTimeLimit));
    FPodcastEngine->SaveOptions();
    ReportSettingsSave(SyncSettings());
}

// A failed save is told once, until a save succeeds again: the engine saves after every rescan,
// and one full disk must not become a message box every few minutes.
void TiPodVideoTranscodingManager::ReportSettingsSave(bool saved) {
    // Nothing changes when this result matches the last one, either a success after a success or a
    // failure after a failure. Example: the first failure sets the flag and shows the message. A
    // second failure returns here. The next success clears the flag and logs it.
    if (saved == !FSettingsSaveFailed) {
        return;
    }
    FSettingsSaveFailed = !saved;
    if (saved) {
        Log("The settings were saved again to " + SettingsFilePath());
        return;
    }
    const QString text = "The settings could not be saved to " + SettingsFilePath() +
                         ". Changes made since the last save are lost when Clipwagon ends "
                         "unless the file can be written again (is the disk full, or the "
                         "folder not writable?)";
    Log(text);
    ShowMessage(text);
}

// Takes ownership of source. It is stored and saved at once, so a source added later survives even
// if SaveSettings never runs.
void TiPodVideoTranscodingManager::AddSource(TVideoSource* source) {
    FSources.emplace_back(source);
    ReportSettingsSave(source->SaveToRegistry());
    source->ListView = FVideoListView;
}

// Only the first source with that name is removed. Its stored key is deleted and synced before
// erase frees the object, and FCurrentSource is cleared so it never points at freed memory.
void TiPodVideoTranscodingManager::RemoveSource(const QString& name) {
    for (auto it = FSources.begin(); it != FSources.end(); ++it) {
        if ((*it)->Name == name) {
            DeleteSectionKey(VideoSourcesSection, name);
            ReportSettingsSave(SyncSettings());
            if (FCurrentSource == it->get()) {
                FCurrentSource = nullptr;
            }
            FSources.erase(it);
            return;
        }
    }
}

// Stored names use underscores for spaces, so "My Shows" is looked up as "My_Shows". The
// comparison is exact and case-sensitive.
TVideoSource* TiPodVideoTranscodingManager::FindSourceByName(const QString& displayName) const {
    QString name = displayName;
    name.replace(' ', '_');
    for (const auto& source : FSources) {
        if (source->Name == name) {
            return source.get();
        }
    }
    return nullptr;
}

TShowToManage* TiPodVideoTranscodingManager::FindShow(const QString& showName) const {
    for (const auto& show : FShows) {
        if (show->Name == showName) {
            return show.get();
        }
    }
    return nullptr;
}

// At most one show per name. A new show starts from the settings stored for that name.
void TiPodVideoTranscodingManager::EnsureShow(const TVideo& video) {
    if (FindShow(video.ShowName)) {
        return;
    }
    auto show = std::make_unique<TShowToManage>(video.ShowName);
    show->LoadFromRegistry();
    FShows.push_back(std::move(show));
}

// Written and synced at once rather than waiting for SaveSettings.
void TiPodVideoTranscodingManager::SetiPodVideoPath(const QString& path) {
    FiPodVideos->Path = IncludeTrailingPathDelimiter(path);
    FOutputFolderChosen = true;
    // Another folder: what the old one lacked says nothing about it.
    FWaiting.remove("output");
    FOutputFolderMissing = false;
    WriteStrSetting(Options, "iPodVideoPath", FiPodVideos->Path);
    ReportSettingsSave(SyncSettings());
}

// On failure, FTempFolder is left empty and any earlier private folder is kept. On success, the
// new folder replaces the earlier one.
void TiPodVideoTranscodingManager::UsePrivateTempFolder() {
    const QString base = TPrivateTempFolder::DefaultBase();
    auto folder = std::make_unique<TPrivateTempFolder>();
    QString error;
    if (!folder->Create(base, &error)) {
        Log("Could not make a temporary folder in " + base + ": " + error);
        FTempFolder.clear();
        return;
    }
    FPrivateTempFolder = std::move(folder);
    FTempFolder = FPrivateTempFolder->Path();
}

// Without a host, the message is dropped; ProcessMessages below does nothing either.
void TiPodVideoTranscodingManager::ShowMessage(const QString& text) {
    if (FHost) {
        FHost->ShowMessage(text);
    }
}

void TiPodVideoTranscodingManager::ProcessMessages() {
    if (FHost) {
        FHost->ProcessMessages();
    }
}
