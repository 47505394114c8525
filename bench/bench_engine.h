#pragma once
// What the benchmarks that run the engine share: their own settings and data folders, the source
// they transcode from, and a job run to its end under an event loop.

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include "engine/engine.h"
#include "settings/settings_store.h"

// Settings and data go below folder, never into the user's own.
inline void UseBenchFolder(const QString& folder) {
    qputenv("XDG_CONFIG_HOME", (folder + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (folder + "/data").toLocal8Bit());
    OpenSettingsStore(folder + "/config/Clipwagon/Clipwagon.ini");
}

// The source "Bench": every *.mpg in recordings, with the encoder command built for codec 1,
// quality 2, resolution 1. The caller hands it to the engine (AddSource).
inline TVideoSource* NewBenchSource(const QString& recordings) {
    auto* source = new TVideoSource;
    source->Name = "Bench";
    source->Path = recordings;
    source->Mask = "*.mpg";
    source->Enabled = true;
    source->Params.Codec = 1;
    source->Params.Quality = 2;
    source->Params.Resolution = 1;
    source->BuildEncodeCmd();
    return source;
}

// On a machine busy with other work an idle-class encoder hardly runs at all: "normal" gives the
// engine's encoder (and its process group) normal priority as soon as it has started, as the
// other run has.
inline void MakeNormal(pid_t pid) {
    const sched_param parameters{};
    sched_setscheduler(pid, SCHED_OTHER, &parameters);
    setpriority(PRIO_PROCESS, pid, 0);
    setpriority(PRIO_PGRP, pid, 0);
    syscall(SYS_ioprio_set, 1, pid, (2 << 13) | 4);
}

// Steps the engine as the window and the headless mode do (once a second, and at once when the
// engine asks) until it is idle with no job left. Returns the wall seconds from the step that
// starts the job to the step that finds it over.
inline double RunJobToEnd(TEngine& engine, bool normalPriority) {
    double wall = -1;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    const auto seeIfEnded = [&] {
        if (engine.State() == esIdle && engine.Jobs().Empty()) {
            wall = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    };
    const auto step = [&] {
        engine.Tick();
        seeIfEnded();
    };
    engine.Tick();  // starts the job
    if (normalPriority && !engine.Jobs().Empty()) {
        MakeNormal(engine.Jobs().First()->Runner().m_pid);
    }
    engine.Events().OnStepped = seeIfEnded;
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, step);
    seconds.start(1000);
    loop.exec();
    seconds.stop();
    engine.Events().OnStepped = nullptr;
    return wall;
}
