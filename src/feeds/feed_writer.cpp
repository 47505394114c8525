// Writing one show's feed: an RSS 2.0 document with the iTunes podcast extensions, whose items
// point at the show's library videos on the user's web server.

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "publish/show_settings.h"
#include "recordings/video_source.h"
#include "feeds/feed_writer.h"

namespace {

const QString ITunesNamespace = QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd");
// The program has no public home page; a reserved name that can never point anywhere else.
const QString HomePage = QStringLiteral("https://clipwagon.invalid/");

void SetError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

void WriteChannelHead(QXmlStreamWriter& xml, const QString& showName, const QString& imageURL) {
    xml.writeTextElement("language", "en-us");
    xml.writeTextElement(ITunesNamespace, "author", "Clipwagon");
    xml.writeTextElement("title", showName);
    xml.writeTextElement("link", HomePage);
    xml.writeTextElement("description", "A video podcast of " + showName);
    xml.writeEmptyElement(ITunesNamespace, "category");
    xml.writeAttribute("text", "TV & Film");
    if (!imageURL.isEmpty()) {
        xml.writeEmptyElement(ITunesNamespace, "image");
        xml.writeAttribute("href", imageURL);
    }
}

void WriteItem(QXmlStreamWriter& xml, const TVideo& video, const QString& url) {
    xml.writeStartElement("item");
    xml.writeTextElement("title", video.EpisodeName);
    xml.writeTextElement("subtitle", "A Clipwagon podcast");
    xml.writeTextElement("pubDate", DateTimeToRFC822(true, video.Created));
    xml.writeEmptyElement("enclosure");
    xml.writeAttribute("url", url);
    xml.writeAttribute("type", "video/mp4");
    // Podcast clients need the size to show and plan the download.
    xml.writeAttribute("length", QString::number(QFileInfo(video.FileName).size()));
    xml.writeTextElement("guid", url);
    xml.writeEndElement();
}

}  // namespace

std::vector<const TVideo*> TFeedWriter::FeedVideos(const TShowSettings& show) const {
    std::vector<const TVideo*> videos;
    for (const auto& video : Library->Videos) {
        // Only what Clipwagon published; the user's own files in the folder are no episodes.
        if (video->Published && video->ShowName == show.Name) {
            videos.push_back(video.get());
        }
    }
    return videos;
}

bool IsArtworkImage(const QString& fileName) {
    return !fileName.isEmpty() && QFileInfo(fileName).isFile() &&
           QMimeDatabase().mimeTypeForFile(fileName).name().startsWith("image/");
}

// The file is named as a web server serving the folder finds it: by the address's last part
// decoded ("Garden Hour.xml" for ".../Garden%20Hour.xml").
QString TFeedWriter::FeedFileName(const TShowSettings& show) const {
    return FileInLibrary(show.Name + ".xml");
}

QString TFeedWriter::FileInLibrary(const QString& name) const {
    // Show names never hold a "/", but a hand-edited setting could; the feed must stay inside
    // the library folder.
    if (name == ".xml" || name.contains('/') || name.contains(QChar(0))) {
        return QString();
    }
    QString folder = Library->Path;
    if (!folder.endsWith('/')) {
        folder += '/';
    }
    return folder + name;
}

// Feeds were once named with their address's escapes ("Garden%20Hour.xml"), which a web server
// serving the folder decodes and then does not find. Such a feed takes its plain name, once:
// nothing else refers to the file's name, and a file already under the plain name stays.
void TFeedWriter::RenameEscapedFeed(const TShowSettings& show, const QString& fileName) const {
    const QString escaped = FileInLibrary(EscapeURL(show.Name) + ".xml");
    if (!escaped.isEmpty() && escaped != fileName && QFileInfo::exists(escaped) &&
        !QFileInfo::exists(fileName)) {
        QFile::rename(escaped, fileName);
    }
}

bool TFeedWriter::WriteFeed(const TShowSettings& show, QString* error) const {
    if (!show.Podcasting) {
        return true;
    }
    if (!HasFeedAddress()) {
        SetError(error, MissingAddressText());
        return false;
    }
    const QString fileName = FeedFileName(show);
    if (fileName.isEmpty()) {
        SetError(error, "No feed written for the show \"" + show.Name +
                            "\": its name can not be a file name");
        return false;
    }
    QDir().mkdir(Library->Path);
    RenameEscapedFeed(show, fileName);

    const QString baseAddress = BaseAddress();
    // Only Clipwagon's own server hands out the artwork: it lies outside the library folder.
    const QString imageURL = UsesOwnServer() && IsArtworkImage(show.AlbumArt)
                                 ? baseAddress + ArtworkURLName(show)
                                 : QString();

    // Made in memory first: every rescan writes every show's feed, and a feed that has not changed
    // is left as it is, not written and synced again.
    QByteArray feed;
    QXmlStreamWriter xml(&feed);
    xml.setAutoFormatting(true);
    xml.writeStartDocument("1.0");
    xml.writeStartElement("rss");
    xml.writeNamespace(ITunesNamespace, "itunes");
    xml.writeAttribute("version", "2.0");
    xml.writeStartElement("channel");
    WriteChannelHead(xml, show.Name, imageURL);
    for (const TVideo* video : FeedVideos(show)) {
        WriteItem(xml, *video, baseAddress + EnclosureURLName(*video));
    }
    xml.writeEndDocument();
    if (xml.hasError()) {
        SetError(error, "Could not make the feed " + fileName);
        return false;
    }
    QFile current(fileName);
    if (current.open(QIODevice::ReadOnly) && current.size() == feed.size() &&
        current.readAll() == feed) {
        return true;
    }
    current.close();

    // Written aside and renamed over the old feed, so a client never reads half a feed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(feed) != feed.size() || !file.commit()) {
        SetError(error, "Could not write the feed " + fileName + ": " + file.errorString());
        return false;
    }
    return true;
}
