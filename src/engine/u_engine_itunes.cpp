// Adding finished videos to the media library. (Placeholder until the media library lands.)
#include "engine/iPodVideo.h"

void TiPodVideoTranscodingManager::AddToiTunes(TVideo*) {}
void TiPodVideoTranscodingManager::ReAddToiTunes(bool) {}
