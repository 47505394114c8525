// The engine's side of scanning its user sources: what a scan takes from the engine's options,
// and what the engine tells the user about what a scan found (a folder that went missing or came
// back, files that cannot be used).

#include "engine/engine.h"

namespace {

QString SourceLabel(const TVideoSource& source) {
    return "Video source " + QString(source.Name).replace('_', ' ');
}

}  // namespace

void TEngine::ScanSource(TVideoSource& source) {
    PrepareSourceScan(source);
    const TVideoSource::TFolderState before = source.FolderState();
    source.Scan();
    ReportFolderState(source, before);
    ReportUnusableFiles(source);
}

void TEngine::PrepareSourceScan(TVideoSource& source) {
    source.QuietSeconds = FOptions.RecordingQuietSeconds;
    source.ExcludedFolder = FOutputLibrary->Path;
}

void TEngine::TakeInSourceScan(TVideoSource& source, TFolderScan&& scan) {
    const TVideoSource::TFolderState before = source.FolderState();
    source.TakeScanResult(std::move(scan));
    ReportFolderState(source, before);
    ReportUnusableFiles(source);
    ReportSettingsSave(source.Save());
}

// Told once when it happens, not at every rescan: a share that is not mounted stays so for days.
void TEngine::ReportFolderState(const TVideoSource& source, TVideoSource::TFolderState before) {
    using TState = TVideoSource::TFolderState;
    const TState now = source.FolderState();
    if (now == before) {
        return;
    }
    FChanged = true;
    switch (now) {
        case TState::Missing:
            Log(SourceLabel(source) + ": the folder " + source.Path +
                " does not exist (a share or disk that is not mounted?); it is scanned again "
                "once it is there");
            break;
        case TState::Unreadable:
            Log(SourceLabel(source) + ": the folder " + source.Path + " cannot be read");
            break;
        case TState::Present:
            Log(SourceLabel(source) + ": the folder " + source.Path + " is back");
            break;
    }
}

// Each file is told once per run; the status lists them for as long as they are there.
void TEngine::ReportUnusableFiles(const TVideoSource& source) {
    for (const TVideoSource::TUnusableFile& file : source.UnusableFiles) {
        if (FLog.FirstTime("left out: " + file.Path)) {
            Log(SourceLabel(source) + ": " + file.Path + " is left out: " + file.Reason +
                " (rename it to transcode it)");
        }
    }
}
