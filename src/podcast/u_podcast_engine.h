#pragma once
// Writes one RSS 2.0 feed with the iTunes podcast extensions per podcasting show into the output
// folder, listing the show's library videos at addresses on the user's own web server.

#include <QString>

class TVideoSource;
class TShowToManage;

inline const QString PodcastOptionsSection = QStringLiteral("PodcastOptions");

class TPodcastEngine {
public:
    explicit TPodcastEngine(TVideoSource* library);

    void LoadOptions();
    void SaveOptions() const;
    // Writes the show's feed when it is podcasting. Returns false with *error set when the
    // file could not be written; the earlier feed then stays as it was.
    bool WriteFeed(const TShowToManage& show, QString* error = nullptr) const;
    QString FeedURL(const TShowToManage& show) const;
    // The feed file of a show in the library folder.
    QString FeedFileName(const TShowToManage& show) const;

    QString FeedWWWDomain;
    QString FeedWWWRootDir;  // without a leading or trailing "/"
    TVideoSource* Library;
};

// "/podcasts/" -> "podcasts": one leading and then one trailing "/" removed.
QString NormaliseFeedRootDir(const QString& dir);
