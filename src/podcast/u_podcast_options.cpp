// The podcast writer's stored options and the feed addresses.

#include "itunes/u_show_to_manage.h"
#include "podcast/u_podcast_engine.h"
#include "settings/u_settings.h"
#include "library/u_video.h"

QString NormaliseFeedRootDir(const QString& dir) {
    QString result = dir;
    if (result.startsWith('/')) {
        result.remove(0, 1);
    }
    if (result.endsWith('/')) {
        result.chop(1);
    }
    return result;
}

TPodcastEngine::TPodcastEngine(TVideoSource* library) : Library(library) { LoadOptions(); }

void TPodcastEngine::LoadOptions() {
    FeedWWWDomain = ReadStrSetting(PodcastOptionsSection, "FeedWWWDomain");
    FeedWWWRootDir = NormaliseFeedRootDir(ReadStrSetting(PodcastOptionsSection, "FeedWWWRootDir"));
}

void TPodcastEngine::SaveOptions() const {
    WriteStrSetting(PodcastOptionsSection, "FeedWWWDomain", FeedWWWDomain);
    WriteStrSetting(PodcastOptionsSection, "FeedWWWRootDir", FeedWWWRootDir);
    SyncSettings();
}

QString TPodcastEngine::FeedURL(const TShowToManage& show) const {
    return EscapeURL("http://" + FeedWWWDomain + "/" + FeedWWWRootDir + "/" + show.Name + ".xml");
}
