// Construction, the options, and the engine's lists of sources and shows.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "engine/engine.h"
#include "queue/failure_record.h"
#include "jobs/private_temp_folder.h"
#include "publish/publish_record.h"
#include "process/child_process.h"
#include "settings/settings_store.h"

namespace {
const QString Options = QStringLiteral("Options");
}

QString DefaultOutputFolder() {
    return QDir::homePath() + "/iPodVideos/";
}

QString CheckOutputFolder(const QString& typed, QString* problem) {
    QString folder = typed.trimmed();
    if (folder == "~" || folder.startsWith("~/")) {
        folder = QDir::homePath() + folder.mid(1);
    }
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *problem = "The iPod video folder must be a full path, such as " + DefaultOutputFolder();
        return QString();
    }
    folder = QDir::cleanPath(folder);
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir()) {
        *problem = folder + " is a file, not a folder.";
        return QString();
    }
    return folder;
}

QString DefaultDataFolder() {
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Clipwagon");
}

TEngine::TEngine(IVideoListView* videoListView,
                                                           IShowListView* showListView)
    : FClock(&SystemClock()) {
    FOutputLibrary = std::make_unique<TVideoSource>(vkLibrary);
    FOutputLibrary->Mask = "*.mp4";
    FOutputLibrary->VideoType = LibraryVideoType;
    FOutputLibrary->ListView = videoListView;

    FQueue = std::make_unique<TVideoSource>(vkQueue);
    FQueue->VideoType = QueueVideoType;
    FQueue->ListView = videoListView;

    FFeedWriter = std::make_unique<TFeedWriter>(FOutputLibrary.get());
    FFeedWriter->Serve = &FServe;

    FShowListView = showListView;
    FVideoListView = videoListView;
    FScanSourcesDelay = 10;
    FLastScanTick = NowTick();
    FState = esIdle;
    FChanged = true;
    FLoggingEnabled = false;

    FDataFolder = DefaultDataFolder();
    FFailureRecord = std::make_unique<TFailureRecord>();
}

TEngine::~TEngine() = default;

void TEngine::LoadSettings() {
    // Sources: every loaded source is written back at once by AddSource.
    FSources.clear();
    if (FCurrentSource != FOutputLibrary.get() && FCurrentSource != FQueue.get()) {
        FCurrentSource = nullptr;
    }
    for (const QString& name : ReadSectionKeys(VideoSourcesSection)) {
        auto* source = new TVideoSource(vkSource);
        source->Name = name;
        source->Load();
        AddSource(source);
    }

    FShows.clear();

    FOutputLibrary->Path = ReadStrSetting(Options, "iPodVideoPath");
    if (FOutputLibrary->Path.isEmpty()) {
        FOutputLibrary->Path = DefaultOutputFolder();
    }

    FAddVideosToiTunes = ReadBoolSetting(Options, "AddVideosToiTunes");
    FUpdateiPodAfterQueue = ReadBoolSetting(Options, "UpdateiPodAfterQueue");
    FiPVManagementEnabled = ReadBoolSetting(Options, "iPVManagementEnabled");
    FNoDuplicatesAllowed = true;
    FLoggingEnabled = ReadBoolSetting(Options, "LoggingEnabled");
    FLimitTranscodeTime = ReadBoolSetting(Options, "LimitTranscodeTime");
    FShowStartupWizard = ReadBoolSetting(Options, "ShowStartupWizard");
    FRememberTranscoding = !SettingExists(Options, "RememberTranscoding") ||
                           ReadBoolSetting(Options, "RememberTranscoding");

    FScanSourcesDelay = ReadIntSetting(Options, "ScanSourcesDelay");
    if (FScanSourcesDelay == 0) {
        FScanSourcesDelay = 10;
    }
    FFFMPEGThreadPriority = ReadIntSetting(Options, "FFMPEGThreadPriority");
    FMaxCommercialPercent = ReadIntSetting(Options, "MaxCommercialPercent");
    if (FMaxCommercialPercent < 1 || FMaxCommercialPercent > 100) {
        FMaxCommercialPercent = DefaultMaxCommercialPercent;
    }
    FMaxParallelJobs =
        std::clamp(ReadIntSetting(Options, "MaxParallelJobs"), 1, MaxParallelJobsLimit);
    FJobRunner.Kind = JobRunnerKindFromText(ReadStrSetting(Options, "JobRunner"));
    FJobRunner.SlurmOptions = ReadStrSetting(Options, "SlurmOptions");
    FRecordingQuietSeconds = SettingExists(Options, "RecordingQuietSeconds")
                                 ? qMax(0, ReadIntSetting(Options, "RecordingQuietSeconds"))
                                 : DefaultRecordingQuietSeconds;
    FPreprocessorTimeLimit = ReadIntSetting(Options, "PreprocessorTimeLimit");
    if (FPreprocessorTimeLimit <= 0) {
        FPreprocessorTimeLimit = DefaultPreprocessorTimeLimit;
    }
    FOutputFolderChosen = FOutputLibrary->Path != DefaultOutputFolder();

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
    FFeedWriter->LoadOptions();
}

void TEngine::SaveSettings() {
    for (const auto& source : FSources) {
        source->Save();
    }
    for (const auto& show : FShows) {
        show->Save();
    }
    WriteStrSetting(Options, "iPodVideoPath", FOutputLibrary->Path);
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
    FFeedWriter->SaveOptions();
    ReportSettingsSave(SyncSettings());
}

// A failed save is told once, until a save succeeds again: the engine saves after every rescan,
// and one full disk must not become a message box every few minutes.
void TEngine::ReportSettingsSave(bool saved) {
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
    Tell(text);
}

void TEngine::AddSource(TVideoSource* source) {
    FSources.emplace_back(source);
    ReportSettingsSave(source->Save());
    source->ListView = FVideoListView;
}

void TEngine::RemoveSource(const QString& name) {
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

TVideoSource* TEngine::FindSourceByName(const QString& displayName) const {
    QString name = displayName;
    name.replace(' ', '_');
    for (const auto& source : FSources) {
        if (source->Name == name) {
            return source.get();
        }
    }
    return nullptr;
}

TShowSettings* TEngine::FindShow(const QString& showName) const {
    for (const auto& show : FShows) {
        if (show->Name == showName) {
            return show.get();
        }
    }
    return nullptr;
}

void TEngine::EnsureShow(const TVideo& video) {
    if (FindShow(video.ShowName)) {
        return;
    }
    auto show = std::make_unique<TShowSettings>(video.ShowName);
    show->Load();
    FShows.push_back(std::move(show));
}

void TEngine::SetiPodVideoPath(const QString& path) {
    FOutputLibrary->Path = IncludeTrailingPathDelimiter(path);
    FOutputFolderChosen = true;
    // Another folder: what the old one lacked says nothing about it.
    FWaits.Forget(TWaits::OutputFolderKey());
    FOutputFolderMissing = false;
    WriteStrSetting(Options, "iPodVideoPath", FOutputLibrary->Path);
    ReportSettingsSave(SyncSettings());
}

void TEngine::UsePrivateTempFolder() {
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

void TEngine::Tell(const QString& text) {
    if (FHost) {
        FHost->Tell(text);
    }
}
