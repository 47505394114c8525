/*
 * Owns the running jobs, in the order they were added, and the ended jobs, which are kept until
 * the caller's settling check says their child is gone. Slot choice looks at both lists, so an
 * ended job keeps its slot until it is reaped. The busy check counts an ended job only while its
 * runner is stopping. Figures pass from the last ended job to the next one added.
 */
#include "jobs/job_list.h"

#include <algorithm>

#include "recordings/video.h"

bool TJobList::Contains(const TTranscodeJob* job) const {
    return std::any_of(FRunning.begin(), FRunning.end(),
                       [job](const auto& running) { return running.get() == job; });
}

bool TJobList::IsRecordingBusy(const QString& fileName) const {
    const auto ofRecording = [&](const auto& job) { return job->Video()->FileName == fileName; };
    return std::any_of(FRunning.begin(), FRunning.end(), ofRecording) ||
           std::any_of(FEnded.begin(), FEnded.end(), [&](const auto& job) {
               // An ended job holds its recording only while its runner is still stopping.
               return ofRecording(job) && job->Runner().f_stopping();
           });
}

int TJobList::FreeSlot() const {
    // A stopped job's child may still write its files until it is reaped.
    const auto taken = [this](int slot) {
        const auto inSlot = [slot](const auto& job) { return job->Slot == slot; };
        return std::any_of(FRunning.begin(), FRunning.end(), inSlot) ||
               std::any_of(FEnded.begin(), FEnded.end(), inSlot);
    };
    // Slots start at 1 and the lowest free one wins: with slots 1 and 3 taken, the loop returns 2.
    int slot = 1;
    while (taken(slot)) {
        ++slot;
    }
    return slot;
}

TTranscodeJob& TJobList::Add(std::unique_ptr<TTranscodeJob> job) {
    job->Figures = FLastFigures;
    FRunning.push_back(std::move(job));
    return *FRunning.back();
}

void TJobList::End(TTranscodeJob& job) {
    const auto it = std::find_if(FRunning.begin(), FRunning.end(),
                                 [&job](const auto& running) { return running.get() == &job; });
    if (it == FRunning.end()) {
        return;
    }
    // The figures are saved before the job is moved, so the next Add starts from them.
    FLastFigures = job.Figures;
    // The job is moved to the ended list first; erase then only drops the emptied pointer left
    // behind.
    FEnded.push_back(std::move(*it));
    FRunning.erase(it);
}

void TJobList::Reap(const std::function<bool(TTranscodeJob&)>& settling) {
    // Jobs for which settling returns false are destroyed here. Those still settling stay for a
    // later call.
    std::erase_if(FEnded, [&settling](const auto& job) { return !settling(*job); });
}

void TJobList::Clear() {
    FRunning.clear();
    FEnded.clear();
    // The active pointer is cleared too, because it may point at a job just destroyed.
    FActive = nullptr;
}

const TJobFigures& TJobList::Figures() const {
    const TTranscodeJob* job = First();
    return job ? job->Figures : FLastFigures;
}
