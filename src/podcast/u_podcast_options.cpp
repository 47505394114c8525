// The podcast writer's stored options and the feed addresses.

#include <QFileInfo>
#include <QUrl>

#include "itunes/u_show_to_manage.h"
#include "library/u_video.h"
#include "podcast/u_podcast_engine.h"
#include "serve/u_serve_options.h"
#include "settings/u_settings.h"

// Removes at most one "/" at each end, the leading one first: "//a//" becomes "/a/", and a lone
// "/" becomes empty.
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

// Options are read on construction, so the domain and root folder hold their stored values before
// any feed address is built.
TPodcastEngine::TPodcastEngine(TVideoSource* library) : Library(library) { LoadOptions(); }

void TPodcastEngine::LoadOptions() {
    FeedWWWDomain = ReadStrSetting(PodcastOptionsSection, "FeedWWWDomain");
    // The stored root is normalised again on reading, so a hand-edited value with slashes still
    // joins with single "/" in BaseAddress.
    FeedWWWRootDir = NormaliseFeedRootDir(ReadStrSetting(PodcastOptionsSection, "FeedWWWRootDir"));
}

void TPodcastEngine::SaveOptions() const {
    WriteStrSetting(PodcastOptionsSection, "FeedWWWDomain", FeedWWWDomain);
    WriteStrSetting(PodcastOptionsSection, "FeedWWWRootDir", FeedWWWRootDir);
    SyncSettings();
}

QString TPodcastEngine::FeedURL(const TShowToManage& show) const {
    return BaseAddress() + FeedURLName(show);
}

bool TPodcastEngine::UsesOwnServer() const {
    // A set domain always wins; the own server is used only when no domain is set and Serve exists
    // and is enabled.
    return FeedWWWDomain.isEmpty() && Serve && Serve->Enabled;
}

QString TPodcastEngine::MissingAddressText() {
    return QStringLiteral(
        "No podcast feed is written: feeds have no web address. Set the web server domain name "
        "in the options, or let Clipwagon serve the feeds with its own server (option "
        "ServeEnabled).");
}

bool TPodcastEngine::HasFeedAddress() const {
    return !FeedWWWDomain.isEmpty() || UsesOwnServer();
}

QString TPodcastEngine::BaseAddress() const {
    if (UsesOwnServer()) {
        return ServerBaseAddress(*Serve);
    }
    return EscapeURL("http://" + FeedWWWDomain + "/" + FeedWWWRootDir + "/");
}

QString TPodcastEngine::FeedURLName(const TShowToManage& show) const {
    return EscapeURL(show.Name + ".xml");
}

QString TPodcastEngine::EnclosureURLName(const TVideo& video) const {
    return EscapeURL(video.GetBaseFileName());
}

QString TPodcastEngine::ArtworkURLName(const TShowToManage& show) const {
    // "Cover.JPG" gives suffix "jpg"; percent-encoding keeps blanks and slashes of the show name
    // inside one path segment.
    const QString suffix = QFileInfo(show.AlbumArt).suffix().toLower();
    return "artwork/" + QString::fromLatin1(QUrl::toPercentEncoding(show.Name + "." + suffix));
}
