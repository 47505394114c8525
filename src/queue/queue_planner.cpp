#include "queue/queue_planner.h"

#include <QHash>
#include <QSet>

QString EpisodeKey(const TVideo& video) {
    return video.ShowName + QChar(0x1F) + video.EpisodeName;
}

namespace {

// The shows met so far, found by name through a hash, so that the plan grows with the number
// of videos and not with its square.
class TShows {
  public:
    TShows(TPlan& plan, const TPlanInput& input) : FPlan(plan), FInput(input) {}
    TShowSettings& Of(const TVideo& video) {
        TShowSettings*& show = FByName[video.ShowName];
        if (!show) {
            FPlan.Shows.push_back(std::make_unique<TShowSettings>(
                FInput.ShowSettings ? FInput.ShowSettings(video.ShowName)
                                    : TShowSettings(video.ShowName)));
            show = FPlan.Shows.back().get();
            show->Name = video.ShowName;
            show->InLibrary = show->Available = show->Queued = 0;
        }
        return *show;
    }

  private:
    TPlan& FPlan;
    const TPlanInput& FInput;
    QHash<QString, TShowSettings*> FByName;
};

}  // namespace

TPlan PlanQueue(const TPlanInput& input) {
    TPlan plan;
    TShows shows(plan, input);

    // An episode is in the library by its names and by its file name: a name the file name
    // does not give back the same way ("Mr. Bean-Pilot" reads back as the show "Mr") is still
    // found by the name its output would get.
    QSet<QString> libraryEpisodes;
    QSet<QString> libraryFileNames;
    QHash<QString, const TVideo*> oldestInLibrary;
    for (const TVideo* video : input.Library) {
        libraryEpisodes.insert(EpisodeKey(*video));
        libraryFileNames.insert(video->GetBaseFileName());
        if (!video->Published) {
            continue;  // the user's own file: listed, never counted
        }
        shows.Of(*video).InLibrary++;
        const TVideo*& oldest = oldestInLibrary[video->ShowName];
        if (!oldest || video->Created < oldest->Created) {
            oldest = video;
        }
    }

    // Running jobs count like queued videos: for the quotas, and so that no second recording of
    // the same episode is queued beside them.
    QSet<QString> queuedEpisodes;
    for (const TVideo* video : input.Running) {
        shows.Of(*video).Queued++;
        queuedEpisodes.insert(EpisodeKey(*video));
    }

    for (const TVideo* video : input.Recordings) {
        TShowSettings& show = shows.Of(*video);
        show.Available++;
        if (input.OutputFolderMissing) {
            continue;
        }
        const QString key = EpisodeKey(*video);
        if (input.Done && input.Done(*video)) {
            continue;
        }
        // A recording that grew after it was published is made again, over its own output.
        if (input.NoDuplicates &&
            !(input.ChangedSincePublished && input.ChangedSincePublished(*video)) &&
            (libraryEpisodes.contains(key) ||
             libraryFileNames.contains(video->GetOutputFileName()))) {
            continue;
        }
        if (input.ManageEpisodes && show.NotWanted()) {
            continue;
        }
        if (queuedEpisodes.contains(key)) {
            continue;
        }
        // A full show takes only a recording newer than its oldest episode, which trimming
        // then makes room for.
        if (input.ManageEpisodes && !show.KeepAll && show.QuotaFull()) {
            const TVideo* oldest = oldestInLibrary.value(video->ShowName);
            if (!oldest || video->Created < oldest->Created) {
                continue;
            }
        }
        if (input.MayQueue && !input.MayQueue(*video)) {
            continue;
        }
        plan.Queue.push_back(video);
        show.Queued++;
        queuedEpisodes.insert(key);
    }
    return plan;
}
