// The iPod update. (Placeholder until the media library lands.)
#include "engine/iPodVideo.h"

void TiPodVideoTranscodingManager::UpdateiPod() {}
