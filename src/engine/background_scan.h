#pragma once
// Reads folders on a worker thread and hands what it found back to the thread that asked, through
// that thread's event loop. The scans hold copies of what they need (TFolderScan), never the
// engine's sources, so the engine's state stays in its one thread: the result is taken in there,
// between two of its steps.

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "recordings/video_source.h"

class TBackgroundScan {
  public:
    using TDone = std::function<void(std::vector<TFolderScan>)>;

    TBackgroundScan() = default;
    // Stops a scan under way and waits for its thread: no worker outlives the engine.
    ~TBackgroundScan();
    TBackgroundScan(const TBackgroundScan&) = delete;
    TBackgroundScan& operator=(const TBackgroundScan&) = delete;

    // True from Start until done has been called or Stop returned.
    bool Running() const { return FRunning; }
    // Scans every one of scans in turn on a worker thread; done gets them back in this thread's
    // event loop. Only one scan runs at a time: call while none runs.
    void Start(std::vector<TFolderScan> scans, TDone done);
    // Ends the scan under way at its next file and waits for it; its scans come back as far as
    // they got (their caches stay good), and done is never called for them.
    std::vector<TFolderScan> Stop();

  private:
    void Deliver(quint64 generation);
    std::vector<TFolderScan> Join();

    // Lives in the starting thread: the worker posts its end to it.
    QObject FReceiver;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    // Owned by the worker while it runs, by this thread once it has been joined.
    std::vector<TFolderScan> FScans;
    TDone FDone;
    bool FRunning = false;
    // Tells a posted end that belongs to a scan stopped since from the current one's.
    quint64 FGeneration = 0;
};
