#pragma once
// What the window and the headless mode both run: the engine with the media library it adds to,
// this run's own temporary folder, the HTTP server as the options say, the status file that
// `clipwagon status` reads, and the one-second step. Each front end adds only what it shows: the
// window redraws its status and follows the log, the headless mode prints. A step the engine runs
// by itself (a child or a job ended) is shown as the timer's step is.
//
// Start-up, in order: construct (the front end then wires its own hooks), Open (settings and
// folders), whatever the front end decides about transcoding, Start, then the first rescan
// (StartRescan: from Start on, the folders are read on a worker thread). The end: Stop, once; it
// stops a rescan under way, aborts a running transcode and saves every setting.

#include <QTimer>
#include <functional>
#include <memory>

class IEngineHost;
class TEngine;
class TServeController;
struct TEngineSnapshot;

class TRuntime {
  public:
    // host takes the engine's messages (the window's boxes, standard error without a window); it
    // must outlive the runtime.
    explicit TRuntime(IEngineHost* host);
    ~TRuntime();
    TRuntime(const TRuntime&) = delete;
    TRuntime& operator=(const TRuntime&) = delete;

    TEngine& Engine() const { return *FEngine; }

    // Loads the settings, then makes the data folder (it holds the log, the status file and the
    // media library) and this run's own temporary folder.
    void Open();
    // Starts serving as the options say and the one-second step. Call once the engine is ready.
    void Start();

    // The one-second step: the engine's, then ShowStep. Nothing escapes: a failed step is tried
    // again next second, and nothing here may end the program.
    void Step();
    // What a step changed: the status file, what the server serves, then OnStepShown.
    void ShowStep();
    // The front end's share of each shown step, with the snapshot the rest was made from.
    std::function<void(const TEngineSnapshot&)> OnStepShown;

    // Drives Step once a second from Start on; tests stop it and step by hand.
    QTimer& StepTimer() { return FStepTimer; }

    // No step runs any more, neither the timer's nor one the engine would run by itself: the
    // program is ending and only its own calls follow.
    void StopSteps();
    // The clean stop, once: no more steps, no more serving, a running transcode aborted (its
    // partial output removed), every setting saved.
    void Stop();

  private:
    std::unique_ptr<TEngine> FEngine;
    // Serves feeds and status over HTTP; made by Start and ended before the engine.
    std::unique_ptr<TServeController> FServing;
    QTimer FStepTimer;
    bool FStopped = false;
};
