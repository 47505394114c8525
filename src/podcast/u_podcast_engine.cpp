// Writing the feeds. (Placeholder until the feed writer lands.)
#include "podcast/u_podcast_engine.h"

bool TPodcastEngine::WriteFeed(const TShowToManage&, QString*) const { return true; }
QString TPodcastEngine::FeedFileName(const TShowToManage&) const { return QString(); }
