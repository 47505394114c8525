#pragma once
// The jobs that run, in the order they started, and those that ended while their stopped child
// has not been reaped yet. A slot (the number in a job's temporary file names) stays taken until
// the job's child is gone, and a recording is never worked on twice at once.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "jobs/transcode_job.h"

class TJobList {
  public:
    using TJobs = std::vector<std::unique_ptr<TTranscodeJob>>;

    const TJobs& Running() const { return FRunning; }
    size_t Count() const { return FRunning.size(); }
    bool Empty() const { return FRunning.empty(); }
    // The first running job (what the status shows), or none.
    TTranscodeJob* First() const { return FRunning.empty() ? nullptr : FRunning.front().get(); }
    bool Contains(const TTranscodeJob* job) const;
    // True while a job works on the recording, or a stopped one's child has not ended yet.
    bool IsRecordingBusy(const QString& fileName) const;
    // The lowest slot no running job, nor a stopped one whose child still runs, holds.
    int FreeSlot() const;

    // Adds a job; it starts from the figures the last one ended with (the window keeps showing
    // progress between jobs).
    TTranscodeJob& Add(std::unique_ptr<TTranscodeJob> job);
    // Takes job off the running list. It is kept until Reap finds its child ended: the code that
    // ended it may still run inside the job's runner.
    void End(TTranscodeJob& job);
    // Frees the ended jobs whose child settling says is gone.
    void Reap(const std::function<bool(TTranscodeJob&)>& settling);
    // Forgets every job, running or ended (tests that stage jobs by hand).
    void Clear();

    // The first running job's figures, or the last job's once it has ended.
    const TJobFigures& Figures() const;

    // The job whose step runs now: the recent-activity entry and the current video are its.
    // Set for a scope with TActive.
    TTranscodeJob* Active() const { return FActive; }
    class TActive {
      public:
        TActive(TJobList& list, TTranscodeJob* job) : FList(list), FSaved(list.FActive) {
            FList.FActive = job;
        }
        ~TActive() { FList.FActive = FSaved; }
        TActive(const TActive&) = delete;
        TActive& operator=(const TActive&) = delete;

      private:
        TJobList& FList;
        TTranscodeJob* FSaved;
    };

  private:
    TJobs FRunning;
    TJobs FEnded;
    TJobFigures FLastFigures;
    TTranscodeJob* FActive = nullptr;
};
