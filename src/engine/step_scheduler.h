#pragma once
// When the engine's step runs besides the window's one-second timer: as soon as the event loop is
// free after a child or a job has ended, so that the next stage or job starts at once. A step
// asked for while one runs follows it; steps never nest.

#include <QObject>
#include <functional>
#include <memory>

class TStepScheduler {
  public:
    // step is what runs when the event loop gets to a step asked for.
    explicit TStepScheduler(std::function<void()> step);
    ~TStepScheduler();

    // Asks for a step soon. Without an application object there is no event loop, and nothing
    // is queued: the next timer step does the work.
    void Soon();
    // No step runs by itself any more: the program is ending.
    void Stop();
    bool Running() const { return FRunning; }

    // Marks a step as running for its scope. A scope opened while a step runs is not entered;
    // its owner returns at once.
    class TScope {
      public:
        explicit TScope(TStepScheduler& scheduler);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;
        bool Entered() const { return FEntered; }

      private:
        TStepScheduler& FScheduler;
        bool FEntered;
    };

  private:
    void Queue();

    std::function<void()> FStep;
    // Drops a queued step when the scheduler goes.
    std::unique_ptr<QObject> FContext;
    bool FQueued = false;
    bool FWanted = false;
    bool FRunning = false;
    bool FStopped = false;
};
