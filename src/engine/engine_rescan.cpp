// The full rescan: every source folder and the output folder read, then the queue planned and the
// feeds written. Read at once (Rescan) or on a worker thread (StartRescan), whose result is taken
// in between two steps; the engine's lists are only ever changed in its own thread.

#include <malloc.h>

#include <algorithm>

#include "engine/engine.h"

void TEngine::Rescan() {
    // This one reads the folders as they are now: what a background rescan finds is older.
    DropBackgroundRescan();
    FRescans.Wanted = false;
    ScanFolders();
    AfterScan();
}

// Every user source and the output folder, read from the disk.
void TEngine::ScanFolders() {
    TBusyCursor busyCursor(FHost);
    ScanLibrary();
    for (const auto& source : FSources) {
        ScanSource(*source);
        ReportSettingsSave(source->Save());
    }
    ++FRescans.Full;
}

void TEngine::AfterScan() {
    if (JobStageRunning()) {
        // The queue stays as it is while a job works from it; the scanned lists are shown.
        ShowLists();
        ++FRescans.ListsVersion;
        return;
    }
    PlanQueue();  // shows the lists and moves the count on
    WriteFeeds();
}

void TEngine::StartRescan() {
    if (!FBackgroundScans) {
        Rescan();
        return;
    }
    if (FBackgroundScan.Running()) {
        FRescans.Wanted = true;
        return;
    }
    std::vector<TFolderScan> scans;
    scans.push_back(FOutputLibrary->TakeFolderScan());
    FScannedSources.clear();
    for (const auto& source : FSources) {
        PrepareSourceScan(*source);
        FScannedSources.push_back(source.get());
        scans.push_back(source->TakeFolderScan());
    }
    FBackgroundScan.Start(std::move(scans), [this](std::vector<TFolderScan> found) {
        TakeInRescan(std::move(found));
    });
}

void TEngine::TakeInRescan(std::vector<TFolderScan> scans) {
    if (!RescanStillFits(scans)) {
        // A source was added, removed or set up anew while the worker read: its result describes
        // sources that are no more. The folders are read again as they are set up now.
        ReturnScanCaches(scans);
        FRescans.Wanted = false;
        StartRescan();
        return;
    }
    FOutputLibrary->TakeScanResult(std::move(scans.front()));
    MarkPublishedOutputs();
    for (size_t i = 0; i < FScannedSources.size(); ++i) {
        TakeInSourceScan(*FScannedSources[i], std::move(scans[i + 1]));
    }
    FScannedSources.clear();
    ++FRescans.Full;
    AfterScan();
    FChanged = true;
    // The lists just freed were as large as the new ones: give what the allocator keeps of them
    // back to the system.
    malloc_trim(0);
    if (FRescans.Wanted) {
        FRescans.Wanted = false;
        StartRescan();
    }
    // What was queued may start now, and the status shows the new lists, without waiting for
    // the next second.
    StepSoon();
}

bool TEngine::RescanStillFits(const std::vector<TFolderScan>& scans) const {
    if (scans.size() != FSources.size() + 1 || FScannedSources.size() != FSources.size() ||
        !FOutputLibrary->ScannedAsNow(scans.front())) {
        return false;
    }
    for (size_t i = 0; i < FSources.size(); ++i) {
        if (FSources[i].get() != FScannedSources[i] || !FSources[i]->ScannedAsNow(scans[i + 1]) ||
            scans[i + 1].ExcludedFolder != FOutputLibrary->Path) {
            return false;
        }
    }
    return true;
}

// A cache stays good for its folder whatever became of the scan it served; a source removed in
// the meantime has no use for its own.
void TEngine::ReturnScanCaches(std::vector<TFolderScan>& scans) {
    if (scans.empty()) {
        return;
    }
    FOutputLibrary->ReturnScanCache(std::move(scans.front()));
    for (size_t i = 0; i < FScannedSources.size() && i + 1 < scans.size(); ++i) {
        const auto known = std::find_if(FSources.begin(), FSources.end(), [&](const auto& source) {
            return source.get() == FScannedSources[i];
        });
        if (known != FSources.end()) {
            (*known)->ReturnScanCache(std::move(scans[i + 1]));
        }
    }
    FScannedSources.clear();
}

void TEngine::DropBackgroundRescan() {
    if (!FBackgroundScan.Running()) {
        return;
    }
    std::vector<TFolderScan> scans = FBackgroundScan.Stop();
    ReturnScanCaches(scans);
}
