#pragma once
// Remembers recordings whose transcoding failed, so that one broken recording cannot block the
// queue. (Filled in with the transcoding jobs.)

class TFailedVideos {
public:
};
