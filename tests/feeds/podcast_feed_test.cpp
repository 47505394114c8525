/*
 * Tests for the feed writer, which turns a show's published library videos into an RSS 2.0 podcast
 * file saved in the library folder. The fixture builds a real library folder inside a test home
 * and adds each episode as a real file of a chosen byte count. A test asks TFeedWriter for the
 * feed's file name, its URL and its content. ReadFeed parses the written file with namespaces on,
 * so elements can be found by namespace as well as by name. The tests cover element order,
 * escaping of names in markup and in addresses, how address parts are joined, renaming of an
 * escaped feed file, skipping unchanged output, and failures that return an error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include "feeds/feed_writer.h"
#include "publish/show_settings.h"
#include "recordings/video_source.h"
#include "settings/options.h"
#include "support/test_support.h"

namespace {

// The namespace URI under which the channel's author and category elements are looked up; the raw
// file must also declare it with the itunes prefix.
const QString ITunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";

// A library folder with real files, so that enclosure lengths can be checked.
class PodcastFeed : public ::testing::Test {
  protected:
    // FEngine keeps the addresses of FLibrary and FOptions, so options a test changes later, such
    // as FeedDomain or FeedRootDir, are seen by the next FeedURL or WriteFeed call.
    PodcastFeed() : FLibrary(vkLibrary), FEngine(&FLibrary, &FOptions) {
        // The returned folder path ends with a delimiter, because the tests append file names
        // straight to FLibrary.Path.
        FLibrary.Path = FHome.MakeFolder("iPod Videos");
        FOptions.FeedDomain = "example.org";
        FOptions.FeedRootDir = "podcasts";
    }

    // Writes a file named "show-episode{TV}.mp4" that holds exactly `bytes` bytes, so an enclosure
    // length can be compared with the real file size, while the video's size field gets bytes
    // divided by BytesPerSizeUnit; the episode is marked Published and added to the library.
    TVideo* AddEpisode(const QString& show, const QString& episode, TDateTime created, int bytes) {
        const QString path =
            WriteFile(FLibrary.Path + show + "-" + episode + "{TV}.mp4", QByteArray(bytes, 'x'));
        auto* video = new TVideo(path, show, episode, "", 0, vkLibrary, bytes / BytesPerSizeUnit,
                                 created, created, DefaultEncodingParams);
        video->Published = true;
        FLibrary.AddVideo(video);
        return video;
    }

    // Podcasting must be true, or WriteFeed leaves the feed file as it is (see
    // PodcastingOffLeavesAnEarlierFeedAsItWas).
    static TShowSettings PodcastingShow(const QString& name) {
        TShowSettings show(name);
        show.Podcasting = true;
        return show;
    }

    // The true argument turns on namespace processing, which elementsByTagNameNS needs; failures
    // are EXPECTs rather than ASSERTs, so on a missing or broken file this returns an empty
    // document and later lookups see null elements.
    QDomDocument ReadFeed(const TShowSettings& show) {
        QFile file(FEngine.FeedFileName(show));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QDomDocument document;
        QString message;
        EXPECT_TRUE(document.setContent(&file, true, &message)) << message.toStdString();
        return document;
    }

    TTestHome FHome;
    TVideoSource FLibrary;
    TOptions FOptions;
    TFeedWriter FEngine;
};

// Collects the tag names of the direct child elements in document order, so one comparison checks
// both which elements are present and their order.
QStringList ChildNames(const QDomElement& parent) {
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
    }
    return names;
}

// The local date-time of now, to the second, and its RFC 822 text in UTC as a client reads it.
std::pair<TDateTime, QString> NowAndItsUtcText() {
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds, because pubDate carries whole seconds; without this the created
    // value and its text would differ by a fraction.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // QLocale::c() keeps English day and month names whatever the system locale is.
    return {ToDateTime(now), QLocale::c().toString(now.toUTC(), "ddd, dd MMM yyyy hh:mm:ss 'GMT'")};
}

}  // namespace

TEST_F(PodcastFeed, WritesChannelAndItemsInLibraryOrder) {
    const auto [created, createdText] = NowAndItsUtcText();
    // Library order is whatever the scan left (newest first); the writer must keep it.
    AddEpisode("Garden Hour", "Pilot", created, 1234);
    AddEpisode("Garden Hour", "Roses", created - 10, 10);
    // A different letter case makes a different show: four episodes are added, but only three
    // items are expected.
    AddEpisode("garden hour", "Other show", created, 5);
    // Created three units after the others but added last, so it must also come last: the writer
    // does not sort by date.
    AddEpisode("Garden Hour", "Weeds", created + 3, 77);

    const TShowSettings show = PodcastingShow("Garden Hour");
    QString error;
    ASSERT_TRUE(FEngine.WriteFeed(show, &error)) << error.toStdString();
    // The feed file lies in the library folder under the plain show name, space included, while
    // the URL escapes that space as %20.
    EXPECT_EQ(FEngine.FeedFileName(show), FLibrary.Path + "Garden Hour.xml");
    EXPECT_TRUE(FEngine.FeedURL(show).endsWith("/podcasts/Garden%20Hour.xml"));

    const QDomDocument document = ReadFeed(show);
    const QDomElement rss = document.documentElement();
    EXPECT_EQ(rss.tagName(), "rss");
    EXPECT_EQ(rss.attribute("version"), "2.0");
    const QDomElement channel = rss.firstChildElement("channel");
    // The channel elements come in a fixed order, with all items after the channel fields.
    EXPECT_EQ(ChildNames(channel),
              QStringList({"language", "author", "title", "link", "description", "category", "item",
                           "item", "item"}));
    EXPECT_EQ(channel.firstChildElement("language").text(), "en-us");
    EXPECT_EQ(channel.elementsByTagNameNS(ITunesNamespace, "author").item(0).toElement().text(),
              "Clipwagon");
    EXPECT_EQ(channel.firstChildElement("title").text(), "Garden Hour");
    EXPECT_EQ(channel.firstChildElement("link").text(), "https://clipwagon.invalid/");
    EXPECT_EQ(channel.firstChildElement("description").text(), "A video podcast of Garden Hour");
    EXPECT_EQ(channel.elementsByTagNameNS(ITunesNamespace, "category")
                  .item(0)
                  .toElement()
                  .attribute("text"),
              "TV & Film");

    const QStringList titles = {"Pilot", "Roses", "Weeds"};
    // Lengths are the files' byte counts as written by AddEpisode, not the size units stored on
    // each video.
    const QStringList lengths = {"1234", "10", "77"};
    QDomElement item = channel.firstChildElement("item");
    for (int i = 0; i < 3; ++i, item = item.nextSiblingElement("item")) {
        SCOPED_TRACE(titles[i].toStdString());
        EXPECT_EQ(ChildNames(item),
                  QStringList({"title", "subtitle", "pubDate", "enclosure", "guid"}));
        EXPECT_EQ(item.firstChildElement("title").text(), titles[i]);
        EXPECT_EQ(item.firstChildElement("subtitle").text(), "A Clipwagon podcast");
        const QDomElement enclosure = item.firstChildElement("enclosure");
        const QString url =
            "http://example.org/podcasts/Garden%20Hour-" + titles[i] + "%7BTV%7D.mp4";
        EXPECT_EQ(enclosure.attribute("url"), url);
        EXPECT_EQ(enclosure.attribute("type"), "video/mp4");
        EXPECT_EQ(enclosure.attribute("length"), lengths[i]);
        // The guid is the same text as the enclosure URL.
        EXPECT_EQ(item.firstChildElement("guid").text(), url);
    }
    // Only the first item's date is checked; Pilot was created at `created`, and its pubDate must
    // be that local time shown in UTC.
    EXPECT_EQ(channel.firstChildElement("item").firstChildElement("pubDate").text(), createdText);
}

TEST_F(PodcastFeed, EscapesMarkupInNamesAndDeclaresTheNamespace) {
    AddEpisode("Tom & Jerry", "Cats < Dogs", 39000, 3);
    const TShowSettings show = PodcastingShow("Tom & Jerry");
    ASSERT_TRUE(FEngine.WriteFeed(show));

    QFile file(FEngine.FeedFileName(show));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString raw = QString::fromUtf8(file.readAll());
    // The XML declaration must be the very first bytes of the file.
    EXPECT_TRUE(raw.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(raw.contains("xmlns:itunes=\"" + ITunesNamespace + "\"")) << raw.toStdString();
    // In the raw file, names are escaped as entities; once parsed, they read as the original text
    // again.
    EXPECT_TRUE(raw.contains("<title>Tom &amp; Jerry</title>"));
    EXPECT_TRUE(raw.contains("<title>Cats &lt; Dogs</title>"));
    EXPECT_TRUE(raw.contains("TV &amp; Film"));

    const QDomElement item =
        ReadFeed(show).documentElement().firstChildElement("channel").firstChildElement("item");
    EXPECT_EQ(item.firstChildElement("title").text(), "Cats < Dogs");
    // In the URL, '&' becomes %26, '<' becomes %3C and blanks become %20.
    EXPECT_EQ(item.firstChildElement("enclosure").attribute("url"),
              "http://example.org/podcasts/Tom%20%26%20Jerry-Cats%20%3C%20Dogs%7BTV%7D.mp4");
}

// Whatever a show or episode is called, the addresses lead to the files: a web server that decodes
// an enclosure's or the feed's path finds the video or the feed.
TEST_F(PodcastFeed, AddressesCarryEveryCharacterOfTheNamesEscaped) {
    // feedName is the expected last segment of the feed URL: '%' becomes %25 so that decoding
    // gives it back, '+' becomes %2B so it is not read as a blank, and 'é' becomes its two UTF-8
    // bytes.
    const struct {
        QString show;
        QString episode;
        QString feedName;
    } cases[] = {
        {"100% Comedy", "Part #2?", "100%25%20Comedy.xml"},
        {"Café+Bar", "Très [bien]", "Caf%C3%A9%2BBar.xml"},
        {"Tom & Jerry", "Cats", "Tom%20%26%20Jerry.xml"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.show.toStdString());
        // Each round adds one more episode to the same library, but under its own show name, so
        // each feed holds only its one item.
        const TVideo* video = AddEpisode(each.show, each.episode, 39000, 3);
        const TShowSettings show = PodcastingShow(each.show);
        ASSERT_TRUE(FEngine.WriteFeed(show));

        EXPECT_EQ(FEngine.FeedFileName(show), FLibrary.Path + each.show + ".xml");
        EXPECT_EQ(FEngine.FeedURL(show), "http://example.org/podcasts/" + each.feedName);
        EXPECT_EQ(QUrl(FEngine.FeedURL(show)).fileName(QUrl::FullyDecoded), each.show + ".xml");
        const QDomElement item =
            ReadFeed(show).documentElement().firstChildElement("channel").firstChildElement("item");
        // StrictMode refuses stray characters, so a valid URL shows that every reserved character
        // was escaped.
        const QUrl url(item.firstChildElement("enclosure").attribute("url"), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
        EXPECT_EQ(url.host(), "example.org");
        // The decoded path is the root folder plus the video's exact base file name, so "#" and
        // "?" in "Part #2?" were escaped rather than opening a fragment or a query, as the next
        // check confirms.
        EXPECT_EQ(url.path(QUrl::FullyDecoded), "/podcasts/" + video->GetBaseFileName());
        EXPECT_TRUE(url.fragment().isNull() && url.query().isNull());
    }
}

// The address is built from its parts: no root folder, or one typed with slashes, leaves no empty
// segment, and a port stays.
TEST_F(PodcastFeed, AddressesHaveNoEmptySegmentAndAShowWithoutVideosGetsNoItems) {
    // FeedURL is built from the options on each call, so no feed needs to be written here. With an
    // empty root only the domain and name remain, a port stays, leading and trailing slashes are
    // dropped, and "a//b" collapses to "a/b".
    const struct {
        QString domain;
        QString root;
        QString address;
    } cases[] = {
        {"example.org", "", "http://example.org/Quiet%20Show.xml"},
        {"example.org:8080", "", "http://example.org:8080/Quiet%20Show.xml"},
        {"example.org", "/my podcasts/", "http://example.org/my%20podcasts/Quiet%20Show.xml"},
        {"example.org", "a//b", "http://example.org/a/b/Quiet%20Show.xml"},
    };
    const TShowSettings show = PodcastingShow("Quiet Show");
    for (const auto& each : cases) {
        FOptions.FeedDomain = each.domain;
        FOptions.FeedRootDir = each.root;
        EXPECT_EQ(FEngine.FeedURL(show), each.address) << each.root.toStdString();
    }
    // The show has no episodes, yet WriteFeed succeeds and writes a channel with no items.
    ASSERT_TRUE(FEngine.WriteFeed(show));
    const QDomElement channel = ReadFeed(show).documentElement().firstChildElement("channel");
    EXPECT_FALSE(channel.isNull());
    EXPECT_TRUE(channel.firstChildElement("item").isNull());
}

// A feed written under its escaped name by an earlier version takes its plain name once; a file
// already under the plain name is never replaced.
TEST_F(PodcastFeed, AnEscapedFeedFileIsRenamedOnce) {
    const TShowSettings show = PodcastingShow("The News");
    // The file holds "old feed", which is not a feed; if the escaped file had only been left next
    // to the new one, the parse below would still pass, so the removal check is what matters.
    const QString escaped = WriteFile(FLibrary.Path + "The%20News.xml", "old feed");
    ASSERT_TRUE(FEngine.WriteFeed(show));
    EXPECT_FALSE(QFile::exists(escaped));
    EXPECT_EQ(ReadFeed(show).documentElement().tagName(), "rss");

    const TShowSettings other = PodcastingShow("Other News");
    // When both names exist, the plain-named file is rewritten with the new feed and the escaped
    // file keeps its "stale" content.
    const QString plain = WriteFile(FLibrary.Path + "Other News.xml", "newer");
    const QString stale = WriteFile(FLibrary.Path + "Other%20News.xml", "stale");
    ASSERT_TRUE(FEngine.WriteFeed(other));
    EXPECT_EQ(ReadFeed(other).documentElement().tagName(), "rss");
    QFile staleFile(stale);
    ASSERT_TRUE(staleFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(staleFile.readAll(), "stale");
    EXPECT_TRUE(QFile::exists(plain));
}

TEST_F(PodcastFeed, PodcastingOffLeavesAnEarlierFeedAsItWas) {
    // Podcasting is not set to true here, so WriteFeed returns true but must leave the earlier
    // file's bytes unchanged.
    TShowSettings show("Garden Hour");
    const QString earlier = WriteFile(FEngine.FeedFileName(show), "earlier feed");
    AddEpisode("Garden Hour", "Pilot", 39000, 3);
    EXPECT_TRUE(FEngine.WriteFeed(show));
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier feed");
}

// Every rescan writes every show's feed: one that would come out the same is not written again
// (the same file, untouched), and one that changed replaces the old one.
TEST_F(PodcastFeed, AnUnchangedFeedIsNotWrittenAgain) {
    const TShowSettings show = PodcastingShow("Garden Hour");
    AddEpisode("Garden Hour", "Pilot", 39000, 3);
    ASSERT_TRUE(FEngine.WriteFeed(show));
    const QString fileName = FEngine.FeedFileName(show);
    // A time the writer would never give it: it stays only if the file is not written again.
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file is opened only so that setFileTime has an open handle; it is closed at the end
        // of the block before the next write.
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    // Reads the file's inode number. A feed that changed must come back with a new inode, so the
    // writer replaces the file rather than writing into the old one.
    auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(stat(QFile::encodeName(fileName).constData(), &status), 0);
        return status.st_ino;
    };
    const ino_t before = inode();

    EXPECT_TRUE(FEngine.WriteFeed(show));
    // An unchanged feed keeps both the old modification time and the old inode.
    EXPECT_EQ(QFileInfo(fileName).lastModified(), longAgo);
    EXPECT_EQ(inode(), before);

    // A second episode changes the content, so the file is replaced and then holds 2 items.
    AddEpisode("Garden Hour", "Second", 39001, 4);
    EXPECT_TRUE(FEngine.WriteFeed(show));
    EXPECT_NE(inode(), before);
    EXPECT_EQ(ReadFeed(show).elementsByTagName("item").count(), 2);
}

TEST_F(PodcastFeed, FailuresReturnFalseWithATextAndWriteNothingElsewhere) {
    struct Case {
        const char* what;
        QString showName;
        bool libraryIsAFile;
    };
    const Case cases[] = {
        {"a slash would leave the folder", "../escaped", false},
        {"the library folder can not be made", "Garden Hour", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.libraryIsAFile) {
            // The library path now points below a regular file, so the library folder can not be
            // created; this stays set for the rest of the test.
            FLibrary.Path = WriteFile(FHome.Path() + "/plain file", "x") + "/";
        }
        const TShowSettings show = PodcastingShow(c.showName);
        QString error;
        EXPECT_FALSE(FEngine.WriteFeed(show, &error));
        // Every failure must leave a non-empty error text.
        EXPECT_FALSE(error.isEmpty());
    }
    // The library folder lies directly inside the home, so "../escaped.xml" would land here, in
    // the home folder itself.
    EXPECT_FALSE(QFile::exists(FHome.Path() + "/escaped.xml"));
}
