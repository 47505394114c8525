#pragma once
// A list of videos, one row each: the window's video list implements it with a model, tests with
// a stand-in. FillVideoList (video_source.h) fills it from a source.

#include <vector>

class TVideo;

class IVideoListView {
  public:
    virtual ~IVideoListView() = default;
    // Shows these videos in place of what it showed. They stay alive until the next call: the
    // engine reports each rebuild of its lists, and the window then shows them anew.
    virtual void ShowVideos(std::vector<TVideo*> videos) = 0;
};
