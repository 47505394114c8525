#pragma once
// Writes one RSS 2.0 feed with the iTunes podcast extensions per podcasting show into the output
// folder, listing the show's library videos at addresses on the user's own web server.

#include <QString>
#include <vector>

class TVideo;
class TVideoSource;
class TShowSettings;
struct TOptions;

inline const QString PodcastOptionsSection = QStringLiteral("PodcastOptions");

class TFeedWriter {
  public:
    // Reads the web server and Clipwagon's own server from options (not owned), as they are at
    // each call.
    TFeedWriter(TVideoSource* library, const TOptions* options);

    // Writes the show's feed when it is podcasting. Returns false with *error set when the
    // file could not be written, or when feeds have no address (their links would point
    // nowhere); the earlier feed then stays as it was.
    bool WriteFeed(const TShowSettings& show, QString* error = nullptr) const;
    QString FeedURL(const TShowSettings& show) const;
    // The feed file of a show in the library folder.
    QString FeedFileName(const TShowSettings& show) const;

    // Where feed and enclosure addresses begin: the web server set in the options; without one,
    // Clipwagon's own server when it serves.
    QString BaseAddress() const;
    // False when neither a web server is set nor Clipwagon serves: addresses then point nowhere.
    bool HasFeedAddress() const;
    // What the user is told while feeds have no address: what to set.
    static QString MissingAddressText();
    bool UsesOwnServer() const;
    // The last parts of the addresses of a show's feed, an episode and a show's artwork, escaped
    // for a URL; what follows BaseAddress().
    QString FeedURLName(const TShowSettings& show) const;
    QString EnclosureURLName(const TVideo& video) const;
    QString ArtworkURLName(const TShowSettings& show) const;
    // The library videos a show's feed lists, in library order.
    std::vector<const TVideo*> FeedVideos(const TShowSettings& show) const;

    TVideoSource* Library;
    const TOptions* Options;

  private:
    // name inside the library folder, or empty when it would lead out of it.
    QString FileInLibrary(const QString& name) const;
    void RenameEscapedFeed(const TShowSettings& show, const QString& fileName) const;
};

// True when fileName is an image file (judged by its content and name), which may be served as
// a show's artwork.
bool IsArtworkImage(const QString& fileName);
// "/podcasts/" -> "podcasts": one leading and then one trailing "/" removed.
QString NormaliseFeedRootDir(const QString& dir);
