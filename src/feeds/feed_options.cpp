// The feed addresses, from the options.

#include <QFileInfo>
#include <QUrl>

#include "feeds/feed_writer.h"
#include "publish/show_settings.h"
#include "recordings/video.h"
#include "serve/serve_options.h"
#include "settings/options.h"

// Strips at most one slash from each end, so "//a//" gives "/a/", and "/" or an empty input gives
// an empty string.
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

TFeedWriter::TFeedWriter(TVideoSource* library, const TOptions* options)
    : Library(library), Options(options) {}

// The escaped feed name is appended directly, relying on the base address ending in a slash, as
// the domain branch of BaseAddress makes it.
QString TFeedWriter::FeedURL(const TShowSettings& show) const {
    return BaseAddress() + FeedURLName(show);
}

// A set domain wins: once FeedDomain is filled in, the own server is not used for addresses, even
// while serving is enabled.
bool TFeedWriter::UsesOwnServer() const {
    return Options->FeedDomain.isEmpty() && Options->Serve.Enabled;
}

QString TFeedWriter::MissingAddressText() {
    return QStringLiteral(
        "No podcast feed is written: feeds have no web address. Set the web server domain name "
        "in the options, or let Clipwagon serve the feeds with its own server (option "
        "ServeEnabled).");
}

bool TFeedWriter::HasFeedAddress() const {
    return !Options->FeedDomain.isEmpty() || UsesOwnServer();
}

QString TFeedWriter::BaseAddress() const {
    if (UsesOwnServer()) {
        return ServerBaseAddress(Options->Serve);
    }
    // Built from its parts, so that an empty root folder, or one typed with slashes, leaves no
    // empty segment ("http://host//") in the address.
    QUrl url("http://" + Options->FeedDomain);
    QStringList segments =
        (url.path() + '/' + Options->FeedRootDir).split('/', Qt::SkipEmptyParts);
    segments << QString();  // the address ends with a slash
    url.setPath('/' + segments.join('/'));
    return url.toString(QUrl::FullyEncoded);
}

QString TFeedWriter::FeedURLName(const TShowSettings& show) const {
    return EscapeURL(show.Name + ".xml");
}

QString TFeedWriter::EnclosureURLName(const TVideo& video) const {
    return EscapeURL(video.GetBaseFileName());
}

QString TFeedWriter::ArtworkURLName(const TShowSettings& show) const {
    // Only the extension comes from the album art file, lowercased ("Cover.JPG" gives "jpg"). Name
    // and extension are percent-encoded together, so "artwork/" stays a plain path prefix.
    const QString suffix = QFileInfo(show.AlbumArt).suffix().toLower();
    return "artwork/" + QString::fromLatin1(QUrl::toPercentEncoding(show.Name + "." + suffix));
}
