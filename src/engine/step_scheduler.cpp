/*
 * Runs the engine's step from the Qt event loop through a zero-delay single-shot timer and merges
 * requests into one. At most one step is queued at a time. A request made while a step runs is
 * kept in FWanted and queued when that step's TScope closes. The timer's context object belongs to
 * the scheduler, so destroying the scheduler drops a pending step.
 */
#include "engine/step_scheduler.h"

#include <QCoreApplication>
#include <QTimer>

TStepScheduler::TStepScheduler(std::function<void()> step) : FStep(std::move(step)) {}

TStepScheduler::~TStepScheduler() = default;

void TStepScheduler::Soon() {
    if (!QCoreApplication::instance() || FStopped) {
        return;
    }
    if (FRunning) {
        FWanted = true;
        return;
    }
    Queue();
}

void TStepScheduler::Stop() {
    FStopped = true;
}

void TStepScheduler::Queue() {
    if (FQueued) {
        return;
    }
    if (!FContext) {
        FContext = std::make_unique<QObject>();
    }
    FQueued = true;
    // FQueued is cleared before the step runs, so a request made during the step can queue
    // another.
    QTimer::singleShot(0, FContext.get(), [this] {
        FQueued = false;
        if (!FStopped) {
            FStep();
        }
    });
}

TStepScheduler::TScope::TScope(TStepScheduler& scheduler)
    : FScheduler(scheduler), FEntered(!scheduler.FRunning) {
    if (FEntered) {
        FScheduler.FRunning = true;
    }
}

TStepScheduler::TScope::~TScope() {
    if (!FEntered) {
        return;
    }
    FScheduler.FRunning = false;
    if (FScheduler.FWanted) {
        FScheduler.FWanted = false;
        FScheduler.Soon();
    }
}
