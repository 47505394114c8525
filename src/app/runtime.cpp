#include "app/runtime.h"

#include <QDir>

#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "medialibrary/media_library.h"
#include "serve/serve_controller.h"

TRuntime::TRuntime(IEngineHost* host) : FEngine(std::make_unique<TEngine>()) {
    FEngine->SetHost(host);
    FEngine->SetMediaLibraryCreator(MediaLibraryCreator(FEngine->DataFolder()));
    // A step the engine ran by itself (a child or a job ended) is shown at once.
    FEngine->Events().OnStepped = [this] { ShowStep(); };
    FStepTimer.setInterval(1000);
    QObject::connect(&FStepTimer, &QTimer::timeout, [this] { Step(); });
}

TRuntime::~TRuntime() {
    StopSteps();
    FServing.reset();
    FEngine->Events().OnStepped = nullptr;
}

void TRuntime::Open() {
    FEngine->LoadSettings();
    // A failure to make the data folder shows when the log is written.
    QDir().mkpath(FEngine->DataFolder());
    FEngine->UsePrivateTempFolder();
    // What a run that was killed left half-published is settled before anything is scanned.
    FEngine->FinishInterruptedPublishing();
}

void TRuntime::Start() {
    FServing = std::make_unique<TServeController>(*FEngine);
    FServing->Follow(TakeEngineSnapshot(*FEngine));
    // From here an event loop runs: the scheduled rescans read the folders on a worker thread.
    FEngine->SetBackgroundScans(true);
    FStepTimer.start();
}

void TRuntime::Step() {
    try {
        FEngine->Tick();
    } catch (...) {
        // Tried again next second; what the step got done is still shown.
    }
    ShowStep();
}

void TRuntime::ShowStep() {
    try {
        const TEngineSnapshot snapshot = TakeEngineSnapshot(*FEngine);
        UpdateStatusFile(*FEngine, snapshot);  // for `clipwagon status` in a terminal
        if (FServing) {
            FServing->Follow(snapshot);
        }
        if (OnStepShown) {
            OnStepShown(snapshot);
        }
    } catch (...) {
        // Shown again after the next step.
    }
}

void TRuntime::StopSteps() {
    FStepTimer.stop();
    FEngine->StopOwnSteps();
}

void TRuntime::Stop() {
    if (FStopped) {
        return;
    }
    FStopped = true;
    StopSteps();
    FServing.reset();
    if (FEngine->State() == esTranscoding) {
        FEngine->AbortJob();
    }
    FEngine->SaveSettings();
}
