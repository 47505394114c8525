#include "engine/background_scan.h"

#include <QMetaObject>

TBackgroundScan::~TBackgroundScan() {
    Stop();
}

void TBackgroundScan::Start(std::vector<TFolderScan> scans, TDone done) {
    Stop();
    FScans = std::move(scans);
    FDone = std::move(done);
    FStop = false;
    FRunning = true;
    // The worker captures this number. Once Stop raises FGeneration, say from 3 to 4, a Deliver(3)
    // still in the queue returns without calling done.
    const quint64 generation = ++FGeneration;
    FThread = std::thread([this, generation] {
        for (TFolderScan& scan : FScans) {
            ScanFolder(scan, &FStop);
        }
        QMetaObject::invokeMethod(
            &FReceiver, [this, generation] { Deliver(generation); }, Qt::QueuedConnection);
    });
}

std::vector<TFolderScan> TBackgroundScan::Stop() {
    if (!FRunning) {
        return {};
    }
    FStop = true;
    ++FGeneration;  // its posted end, if any, is no longer for anyone
    FDone = nullptr;
    return Join();
}

void TBackgroundScan::Deliver(quint64 generation) {
    if (generation != FGeneration || !FRunning) {
        return;
    }
    // done is taken out before it is called, so it may call Start again without replacing itself
    // while it runs.
    const TDone done = std::move(FDone);
    FDone = nullptr;
    std::vector<TFolderScan> scans = Join();
    done(std::move(scans));
}

std::vector<TFolderScan> TBackgroundScan::Join() {
    if (FThread.joinable()) {
        FThread.join();
    }
    FRunning = false;
    std::vector<TFolderScan> scans;
    scans.swap(FScans);
    return scans;
}
