// Show quotas and deleting videos. (Placeholder until the media library lands.)
#include "engine/iPodVideo.h"

void TiPodVideoTranscodingManager::ManageiPodVideos() {
    SetState(esManagingVideos);
    Refresh();
}
void TiPodVideoTranscodingManager::DeleteOldestEpisode(TShowToManage*) {}
void TiPodVideoTranscodingManager::RemoveFromiTunes(const TVideo&) {}
void TiPodVideoTranscodingManager::DeleteVideo(TVideo*) {}
