#pragma once
// The stages that help the encoder (commercial detection, reading the captions) never fail a job:
// only the user's abort ends it there. What they share about their child's end.

#include "jobs/transcode_job.h"

// How the helper's child ended; its last output is read first unless the watchdog stopped it.
inline TChildEnd HelperStageEnd(TChildProcess& runner, bool stoppedForSilence) {
    if (!stoppedForSilence) {
        runner.do_read_available();
    }
    TChildEnd end;
    end.StoppedBy = stoppedForSilence ? TStopReason::Silence : TStopReason::None;
    end.Exited = runner.m_exited;
    end.ExitCode = runner.m_exit_code;
    return end;
}
