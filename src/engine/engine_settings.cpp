// Construction, the options, and the engine's lists of sources and shows.

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <utility>

#include "engine/engine.h"
#include "jobs/private_temp_folder.h"
#include "process/child_process.h"
#include "publish/publish_record.h"
#include "queue/failure_record.h"
#include "settings/settings_store.h"

// Clipwagon's folder under the platform's writable generic data location, passed through
// IncludeTrailingPathDelimiter so that a file name can be appended directly.
QString DefaultDataFolder() {
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Clipwagon");
}

TEngine::TEngine() : FClock(&SystemClock()) {
    FOutputLibrary = std::make_unique<TVideoSource>(vkLibrary);
    FOutputLibrary->Mask = "*.mp4";
    FOutputLibrary->VideoType = LibraryVideoType;

    FQueue = std::make_unique<TVideoSource>(vkQueue);
    FQueue->VideoType = QueueVideoType;

    // The feed writer keeps pointers to the output library and to FOptions. LoadSettings assigns
    // FOptions in place, so the writer sees the loaded options without being built again.
    FFeedWriter = std::make_unique<TFeedWriter>(FOutputLibrary.get(), &FOptions);
    FPublished.OnLog = [this](const QString& line) { Log(line); };
    FPublished.OnTell = [this](const QString& text) { Tell(text); };

    FRescans.LastTick = NowTick();
    FState = esIdle;
    FChanged = true;

    FFolders.Data = DefaultDataFolder();
    FFailureRecord = std::make_unique<TFailureRecord>();
}

TEngine::~TEngine() = default;

void TEngine::LoadSettings() {
    // Sources: every loaded source is written back at once by AddSource.
    FSources.clear();
    for (const QString& name : ReadSectionKeys(VideoSourcesSection)) {
        // The raw pointer goes to AddSource, whose emplace_back makes FSources its owner.
        auto* source = new TVideoSource(vkSource);
        source->Name = name;
        source->Load();
        AddSource(source);
    }

    // No show is read here: EnsureShow loads a show's settings the first time it is given a video
    // of that show.
    FShows.clear();

    FOptions = LoadOptions();
    FOutputLibrary->Path = FOptions.OutputFolder;
    // OutputChosen is true only when the stored folder differs from the default, so a stored
    // default folder counts as not chosen.
    FFolders.OutputChosen = FOutputLibrary->Path != DefaultOutputFolder();
}

void TEngine::SaveSettings() {
    for (const auto& source : FSources) {
        source->Save();
    }
    for (const auto& show : FShows) {
        show->Save();
    }
    // The window and the tests set the library's path directly; that is the folder in force.
    FOptions.OutputFolder = FOutputLibrary->Path;
    // Only the result of SyncSettings is reported; the Save calls on the sources and shows above
    // are not checked one by one.
    SaveOptions(FOptions);
    ReportSettingsSave(SyncSettings());
}

// A failed save is told once, until a save succeeds again: the engine saves after every rescan,
// and one full disk must not become a message box every few minutes.
void TEngine::ReportSettingsSave(bool saved) {
    const QString unsaved = QStringLiteral("settings unsaved");
    // Returns when the outcome matches what was last told. The first failure (not told yet) goes
    // on and tells; a second failure returns here; the next success goes on and logs the recovery;
    // later successes return.
    if (saved == !FLog.Told(unsaved)) {
        return;
    }
    FLog.SetTold(unsaved, !saved);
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
}

void TEngine::RemoveSource(const QString& name) {
    for (auto it = FSources.begin(); it != FSources.end(); ++it) {
        if ((*it)->Name == name) {
            // The settings key goes first, and erase then destroys the source. The loop returns at
            // once because the iterator is invalid after erase, so only the first source with this
            // name is removed.
            DeleteSectionKey(VideoSourcesSection, name);
            ReportSettingsSave(SyncSettings());
            FSources.erase(it);
            return;
        }
    }
}

TVideoSource* TEngine::FindSourceByName(const QString& displayName) const {
    // Display names show blanks where stored names have underscores: "Late News" is looked up as
    // "Late_News".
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
    // Loaded from the settings store, so a show keeps its saved quota and flags; EnsureShow never
    // adds a name that is already listed.
    auto show = std::make_unique<TShowSettings>(video.ShowName);
    show->Load();
    FShows.push_back(std::move(show));
}

TShowSettings& TEngine::AddShow(std::unique_ptr<TShowSettings> show) {
    FShows.push_back(std::move(show));
    return *FShows.back();
}

std::vector<std::unique_ptr<TShowSettings>> TEngine::TakeShows() {
    return std::exchange(FShows, {});
}

void TEngine::SetiPodVideoPath(const QString& path) {
    FOutputLibrary->Path = IncludeTrailingPathDelimiter(path);
    FFolders.OutputChosen = true;
    // Another folder: what the old one lacked says nothing about it.
    FWaits.Forget(TWaits::OutputFolderKey());
    FFolders.OutputMissing = false;
    FOptions.OutputFolder = FOutputLibrary->Path;
    // Only this one option is written, not the whole option set; the store is then synced and any
    // failure is reported through ReportSettingsSave.
    FindOption("iPodVideoPath")->Save(FOptions);
    ReportSettingsSave(SyncSettings());
}

void TEngine::UsePrivateTempFolder() {
    const QString base = TPrivateTempFolder::DefaultBase();
    auto folder = std::make_unique<TPrivateTempFolder>();
    QString error;
    // On failure Temp is cleared, and any earlier folder held in FFolders.PrivateTemp is left as
    // it was.
    if (!folder->Create(base, &error)) {
        Log("Could not make a temporary folder in " + base + ": " + error);
        FFolders.Temp.clear();
        return;
    }
    FFolders.PrivateTemp = std::move(folder);
    FFolders.Temp = FFolders.PrivateTemp->Path();
}

void TEngine::Tell(const QString& text) {
    // Without a host the text is dropped; callers that must keep it also Log it, as
    // ReportSettingsSave does.
    if (FHost) {
        FHost->Tell(text);
    }
}
